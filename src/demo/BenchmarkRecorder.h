// What a benchmark run measured: per pass the GPU time from timer queries
// (mean, 95th percentile, worst) and the processor time spent issuing it; per
// frame the wall time, the main thread's processor time and the GL calls by
// kind. Printed as a table per run and written as JSON for comparing runs.
#pragma once

#include "rend/GLCallCounter.h"
#include "rend/PassProfiler.h"

#include <cstdint>
#include <string>
#include <vector>

class BenchmarkRecorder {
public:
    struct Statistics {
        double mean = 0.0;
        double p95 = 0.0;
        double worst = 0.0;
    };
    struct PassRecord {
        std::string name;
        int depth = 0;
        // Milliseconds per frame that had the pass (a pass marked twice in
        // a frame counts its sum).
        std::vector<float> gpu;
        std::vector<float> cpu;
    };
    struct Run {
        std::string name;
        uint64_t frames = 0;
        double seconds = 0.0;
        std::vector<PassRecord> passes;
        std::vector<float> wallMilliseconds;
        std::vector<float> cpuMilliseconds;
        GLCallCounts calls;
        double framesPerSecond() const { return seconds > 0.0 ? double(frames) / seconds : 0.0; }
    };

    void setDescription(int width, int height, int framesPerSecond, float startBeat, float endBeat, bool everyStateSent);

    void beginRun(const std::string& name);
    // The profiler's sink: one frame's pass times.
    void addPassTimes(const PassProfiler::FrameTimes& times);
    void addFrame(double wallSeconds, double cpuSeconds, const GLCallCounts& calls);
    void endRun(double seconds);

    const std::vector<Run>& runs() const { return list; }

    // Nearest rank over the values.
    static Statistics statistics(std::vector<float> values);
    // The table of one run, and a closing comparison of the runs when there
    // are two.
    std::string table() const;
    std::string json() const;
    bool writeJson(const std::string& path) const;

private:
    PassRecord& passNamed(Run& run, const std::string& name, int depth);

    std::vector<Run> list;
    int width = 0;
    int height = 0;
    int rate = 0;
    float start = 0.0f;
    float end = 0.0f;
    bool everyState = false;
};

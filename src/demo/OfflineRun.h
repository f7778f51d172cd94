// An offline run of the timeline: frames at a fixed rate, music time from the
// frame number, as fast as the machine renders them, into a video, stills or
// a benchmark's figures. A benchmark with a capture renders the frames twice,
// once without and once with it, and compares the two.
#pragma once

#include "app/LaunchOptions.h"
#include "demo/BenchmarkRecorder.h"
#include "demo/FrameCapture.h"
#include "demo/FrameClock.h"
#include "demo/ProgressLine.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class DemoApplication;
class PassProfiler;

class OfflineRun {
public:
    enum class Step { Going, Done, Failed };

    OfflineRun(DemoApplication& application, const LaunchOptions& options);
    ~OfflineRun();

    // The beats that can be rendered end at playableEnd (the timeline's and
    // the song's end). Checks the beats the options ask for (exit code 2)
    // and opens the outputs (1 when they cannot be written, 2 for codecs no
    // run can use). False with reason().
    bool begin(float playableEnd, int beatsPerMinute, const std::string& songFile);
    // Renders, reads back and presents one frame.
    Step frame();
    // At shutdown: an unfinished capture leaves nothing behind; true when
    // the run had reached its end.
    bool end();

    const FrameClock& clock() const { return frameClock; }
    const std::string& reason() const { return failure; }
    int failureCode() const { return code; }

private:
    struct Pass {
        std::string name;
        bool capturing;
    };
    bool fail(const std::string& why, int exitCode);
    void startPass();
    Step finishPass();
    void report() const;

    DemoApplication& app;
    LaunchOptions options;
    FrameClock frameClock;
    FrameCapture::Settings captureSettings;
    std::vector<Pass> passes;
    size_t passIndex = 0;
    uint64_t frameIndex = 0;
    bool passStarted = false;
    bool finished = false;
    std::unique_ptr<FrameCapture> capture;
    std::unique_ptr<PassProfiler> profiler;
    BenchmarkRecorder recorder;
    ProgressLine progress;
    std::chrono::steady_clock::time_point passStart{};
    std::string failure;
    int code = 0;
};

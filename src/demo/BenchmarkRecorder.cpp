// Benchmark figures: gathered per frame, summed up per pass and run.
#include "demo/BenchmarkRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {
// All five doubles are always passed, so each pattern may consume only doubles, up to five; text
// past 255 characters is cut off.
std::string format(const char* pattern, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c, d, e);
    return text;
}

std::string statisticsJson(const BenchmarkRecorder::Statistics& s)
{
    return format("{\"mean\": %.4f, \"p95\": %.4f, \"worst\": %.4f}", s.mean, s.p95, s.worst);
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Characters below 0x20 are dropped rather than escaped, and a quote or backslash gains a
        // leading backslash: a"b becomes "a\"b".
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}
}

void BenchmarkRecorder::setDescription(int frameWidth, int frameHeight, int framesPerSecond, float startBeat,
                                       float endBeat, bool everyStateSent)
{
    width = frameWidth;
    height = frameHeight;
    rate = framesPerSecond;
    start = startBeat;
    end = endBeat;
    everyState = everyStateSent;
}

void BenchmarkRecorder::beginRun(const std::string& name)
{
    Run run;
    run.name = name;
    // Room for 16384 frames before either vector reallocates.
    run.wallMilliseconds.reserve(1 << 14);
    run.cpuMilliseconds.reserve(1 << 14);
    // The newest run is the one every later add and endRun call fills.
    list.push_back(std::move(run));
}

BenchmarkRecorder::PassRecord& BenchmarkRecorder::passNamed(Run& run, const std::string& name, int depth)
{
    // Found by name with a linear search; the depth and the list position come from the pass's
    // first appearance.
    for (PassRecord& pass : run.passes)
        if (pass.name == name)
            return pass;
    run.passes.push_back({name, depth, {}, {}});
    return run.passes.back();
}

void BenchmarkRecorder::addPassTimes(const PassProfiler::FrameTimes& times)
{
    // Figures that arrive before any beginRun are dropped.
    if (list.empty())
        return;
    Run& run = list.back();
    // Passes marked several times in a frame add up; each name counts once.
    std::vector<PassRecord*> touched;
    for (const PassProfiler::PassTime& time : times.passes) {
        PassRecord& pass = passNamed(run, time.name, time.depth);
        // The first mark of a pass in a frame opens a new zero entry, later ones add to it: blur
        // marked twice at 0.2 and 0.3 GPU ms stores 0.5. A pass absent from a frame gets no entry,
        // so its lists can be shorter than the frame count.
        if (std::find(touched.begin(), touched.end(), &pass) == touched.end()) {
            pass.gpu.push_back(0.0f);
            pass.cpu.push_back(0.0f);
            touched.push_back(&pass);
        }
        pass.gpu.back() += float(time.gpuMilliseconds);
        pass.cpu.back() += float(time.cpuMilliseconds);
    }
}

void BenchmarkRecorder::addFrame(double wallSeconds, double cpuSeconds, const GLCallCounts& calls)
{
    if (list.empty())
        return;
    Run& run = list.back();
    run.wallMilliseconds.push_back(float(wallSeconds * 1000.0));
    run.cpuMilliseconds.push_back(float(cpuSeconds * 1000.0));
    // Call counts are summed over the run and divided by the frame count only when printed.
    run.calls.state += calls.state;
    run.calls.binds += calls.binds;
    run.calls.draws += calls.draws;
    run.calls.clears += calls.clears;
    run.calls.uniforms += calls.uniforms;
    ++run.frames;
}

void BenchmarkRecorder::endRun(double seconds)
{
    if (!list.empty())
        list.back().seconds = seconds;
}

// Taken by value because it sorts its own copy; an empty list gives the default Statistics.
BenchmarkRecorder::Statistics BenchmarkRecorder::statistics(std::vector<float> values)
{
    Statistics s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    double sum = 0.0;
    for (float value : values)
        sum += value;
    s.mean = sum / double(values.size());
    // Nearest rank: 20 values give rank 19 and so values[18]; the clamp keeps a single value at
    // values[0].
    const size_t rank = size_t(std::ceil(0.95 * double(values.size())));
    s.p95 = values[std::clamp<size_t>(rank, 1, values.size()) - 1];
    s.worst = values.back();
    return s;
}

std::string BenchmarkRecorder::table() const
{
    std::string text;
    for (const Run& run : list) {
        // At least 1, so a run without frames divides by one rather than zero.
        const double frames = double(std::max<uint64_t>(run.frames, 1));
        text += "\n" + run.name + ": " +
                format("%.0f frames of %.0f x %.0f in %.2f s, %.1f frames per second\n", double(run.frames), width,
                       height, run.seconds, run.framesPerSecond());
        char header[160];
        std::snprintf(header, sizeof header, "  %-22s %9s %9s %9s %10s\n", "pass (ms)", "GPU mean", "GPU 95%",
                      "GPU worst", "CPU mean");
        text += header;
        for (const PassRecord& pass : run.passes) {
            const Statistics gpu = statistics(pass.gpu);
            const Statistics cpu = statistics(pass.cpu);
            char line[160];
            std::snprintf(line, sizeof line, "  %-22s %9.3f %9.3f %9.3f %10.3f\n",
                          (std::string(size_t(pass.depth) * 2, ' ') + pass.name).c_str(), gpu.mean, gpu.p95,
                          gpu.worst, cpu.mean);
            text += line;
        }
        const Statistics wall = statistics(run.wallMilliseconds);
        const Statistics cpu = statistics(run.cpuMilliseconds);
        char line[200];
        std::snprintf(line, sizeof line, "  %-22s %9.3f %9.3f %9.3f\n", "frame (wall)", wall.mean, wall.p95,
                      wall.worst);
        text += line;
        std::snprintf(line, sizeof line, "  %-22s %9.3f %9.3f %9.3f\n", "frame (main thread CPU)", cpu.mean, cpu.p95,
                      cpu.worst);
        text += line;
        text += format("  GL calls per frame: %.1f state, %.1f binds, %.1f draws, %.1f clears, %.1f uniforms",
                       double(run.calls.state) / frames, double(run.calls.binds) / frames,
                       double(run.calls.draws) / frames, double(run.calls.clears) / frames,
                       double(run.calls.uniforms) / frames);
        text += format(", %.1f in all\n", double(run.calls.total()) / frames);
    }
    // The comparison appears only with exactly two runs: 2.4 s against a first run of 3.0 s prints
    // 0.80.
    if (list.size() == 2 && list[0].seconds > 0.0)
        text += "\n" + list[1].name + " takes " +
                format("%.2f", list[1].seconds / list[0].seconds) + " x the time of " + list[0].name + " (" +
                format("%.1f", list[1].framesPerSecond()) + " against " + format("%.1f", list[0].framesPerSecond()) +
                " frames per second)\n";
    return text;
}

std::string BenchmarkRecorder::json() const
{
    std::string text = "{\n";
    text += format("  \"width\": %.0f, \"height\": %.0f, \"fps\": %.0f, \"start_beat\": %g, \"end_beat\": %g,\n", width,
                   height, rate, start, end);
    // The key is true exactly when not every state change was sent.
    text += std::string("  \"state_cache\": ") + (everyState ? "false" : "true") + ",\n";
    text += "  \"runs\": [";
    for (size_t r = 0; r < list.size(); ++r) {
        const Run& run = list[r];
        const double frames = double(std::max<uint64_t>(run.frames, 1));
        // Every run after the first is preceded by a comma, keeping the array valid JSON.
        text += r ? ",\n    {" : "\n    {";
        text += "\"name\": " + quoted(run.name) + ", ";
        text += format("\"frames\": %.0f, \"seconds\": %.4f, \"frames_per_second\": %.3f,\n", double(run.frames),
                       run.seconds, run.framesPerSecond());
        text += "     \"frame_wall_ms\": " + statisticsJson(statistics(run.wallMilliseconds)) + ",\n";
        text += "     \"frame_cpu_ms\": " + statisticsJson(statistics(run.cpuMilliseconds)) + ",\n";
        text += format("     \"gl_calls_per_frame\": {\"state\": %.2f, \"binds\": %.2f, \"draws\": %.2f, \"clears\": "
                       "%.2f, \"uniforms\": %.2f},\n",
                       double(run.calls.state) / frames, double(run.calls.binds) / frames,
                       double(run.calls.draws) / frames, double(run.calls.clears) / frames,
                       double(run.calls.uniforms) / frames);
        text += "     \"passes\": [";
        for (size_t p = 0; p < run.passes.size(); ++p) {
            const PassRecord& pass = run.passes[p];
            text += p ? ",\n       {" : "\n       {";
            text += "\"name\": " + quoted(pass.name) + format(", \"depth\": %.0f, ", pass.depth);
            text += "\"gpu_ms\": " + statisticsJson(statistics(pass.gpu)) + ", ";
            text += "\"cpu_ms\": " + statisticsJson(statistics(pass.cpu)) + "}";
        }
        text += "]}";
    }
    text += "]";
    if (list.size() == 2 && list[0].seconds > 0.0)
        text += format(",\n  \"time_ratio\": %.4f", list[1].seconds / list[0].seconds);
    text += "\n}\n";
    return text;
}

bool BenchmarkRecorder::writeJson(const std::string& path) const
{
    std::ofstream stream(path);
    stream << json();
    // good() is false when the file could not be opened or the write failed; the stream closes on
    // return.
    return stream.good();
}

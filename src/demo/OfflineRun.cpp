// Offline frames: the fixed clock, the passes of a run and what they leave.
#include "demo/OfflineRun.h"

#include "core/Log.h"
#include "demo/DemoApplication.h"
#include "rend/Device.h"
#include "rend/PassProfiler.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {
// CPU seconds spent by this thread alone; the benchmark records them next to the wall time of each
// frame.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Falls back to the path as given when it cannot be made absolute; lexically_normal removes "."
// and ".." parts.
std::string absolute(const std::string& path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

// %g prints 16 as "16" and 2.5 as "2.5", so the messages show beats as they were typed.
std::string beatText(float beat)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(beat));
    return text;
}
}

OfflineRun::OfflineRun(DemoApplication& application, const LaunchOptions& launchOptions)
    : app(application)
    , options(launchOptions)
{
}

OfflineRun::~OfflineRun()
{
    // The capture and the profiler hold GL objects: they go while the
    // context still lives, in end().
    end();
}

// Only the first failure is kept and logged, so the reason and exit code name the first cause. It
// always returns false, letting callers write return fail(...).
bool OfflineRun::fail(const std::string& why, int exitCode)
{
    if (failure.empty()) {
        failure = why;
        code = exitCode;
        Log::instance().write(why);
    }
    return false;
}

bool OfflineRun::begin(float playableEnd, int beatsPerMinute, const std::string& songFile)
{
    const float start = options.startBeat.value_or(0.0f);
    const float end = options.endBeat.value_or(playableEnd);
    const std::string range = "from 0 to " + beatText(playableEnd);
    // Written as negations so a NaN beat is rejected as well. Example with playableEnd 64: --start
    // 64 fails, --end 64 is accepted and --end 65 fails.
    if (!(start < playableEnd))
        return fail("--start " + beatText(start) + " is outside the demo: give a beat " + range, 2);
    if (!(end <= playableEnd))
        return fail("--end " + beatText(end) + " is outside the demo: give a beat " + range, 2);
    frameClock = FrameClock(start, end, options.framesPerSecond, beatsPerMinute);
    // Each still beat must lie in [start, end), the beats actually rendered.
    for (float beat : options.stillBeats)
        if (!(beat >= start && beat < end))
            return fail("--still-beats " + beatText(beat) + " is outside what is rendered: give beats from " +
                            beatText(start) + " to below " + beatText(end),
                        2);

    // The settings are kept whole because a second pass opens its outputs with the same settings
    // in startPass().
    captureSettings.clock = frameClock;
    captureSettings.width = app.clientWidth();
    captureSettings.height = app.clientHeight();
    captureSettings.videoPath = options.capture;
    captureSettings.videoCodec = options.videoCodec;
    captureSettings.audioCodec = options.audioCodec;
    captureSettings.audioFile = songFile;
    captureSettings.stillsFolder = options.stills;
    // Beats given explicitly win; otherwise StillWriter::everyBeats spaces them by stillEvery
    // along the clock.
    captureSettings.stillBeats =
        options.stillBeats.empty() ? StillWriter::everyBeats(frameClock, options.stillEvery) : options.stillBeats;

    const bool capturing = options.capture || options.stills;
    // A benchmark renders a pass without outputs first and, when capturing, a second pass with
    // them, so the recorder can compare the two. The profiler's sink hands each frame's pass times
    // to the recorder.
    if (options.benchmark) {
        passes.push_back({"render", false});
        if (capturing)
            passes.push_back({options.capture ? "render + capture" : "render + stills", true});
        profiler = std::make_unique<PassProfiler>();
        profiler->setSink([this](const PassProfiler::FrameTimes& times) { recorder.addPassTimes(times); });
        recorder.setDescription(captureSettings.width, captureSettings.height, options.framesPerSecond, start, end,
                                options.sendEveryState);
    } else {
        // Without a benchmark there is a single pass, and it captures.
        passes.push_back({options.capture ? "capture" : "stills", true});
    }
    // The outputs are opened before the first frame: a folder that cannot be
    // written or a codec FFmpeg lacks stops the run at once.
    if (capturing) {
        capture = std::make_unique<FrameCapture>();
        if (!capture->open(captureSettings))
            return fail(capture->error(), capture->failureCode());
    }
    // The run is described in the log before the first frame.
    Log::instance().printf("Offline run: beats %g to %g, %llu frames of %d x %d at %d per second", double(start),
                           double(end), static_cast<unsigned long long>(frameClock.frameCount()),
                           captureSettings.width, captureSettings.height, options.framesPerSecond);
    return true;
}

void OfflineRun::startPass()
{
    // In a capturing benchmark, this is reached for the second pass with no capture open, since
    // begin() opened none.
    const Pass& pass = passes[passIndex];
    // A second pass needs outputs of its own: the first left none open.
    if (pass.capturing && !capture) {
        capture = std::make_unique<FrameCapture>();
        // A failure here only sets the reason; frame() finds it right after startPass() and
        // returns Failed.
        if (!capture->open(captureSettings))
            fail(capture->error(), capture->failureCode());
    }
    if (options.benchmark)
        recorder.beginRun(pass.name);
    // A null profiler (no benchmark) takes any profiler off the device.
    app.renderDevice()->setPassProfiler(profiler.get());
    // Each pass restarts the progress line, the frame count and the pass's wall clock.
    progress.start(pass.name, frameClock.frameCount(), frameClock.endBeat());
    frameIndex = 0;
    passStart = std::chrono::steady_clock::now();
    passStarted = true;
}

OfflineRun::Step OfflineRun::frame()
{
    // After the last pass every further call returns Done.
    if (finished)
        return Step::Done;
    if (!passStarted)
        startPass();
    // Catches a failure from startPass() just above as well as any earlier one.
    if (!failure.empty())
        return Step::Failed;
    const Pass& pass = passes[passIndex];
    Device& device = *app.renderDevice();
    // Both clocks start before drawing, so the benchmark's figures cover drawing, capture and
    // present.
    const double cpuStart = threadSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    if (profiler)
        profiler->beginFrame();

    // Music time comes from the frame number, not the wall clock, and each frame advances by
    // exactly one frame's seconds, however long it took to render.
    const float beat = frameClock.beatOfFrame(frameIndex);
    app.drawFrame(beat, float(frameClock.frameSeconds()));
    // The frame is handed to the capture after it is drawn and before swapBuffers presents it.
    if (pass.capturing) {
        // The beginPass/endPass pairs name sections for the device's pass profiler.
        device.beginPass("capture");
        const bool captured = capture->frameRendered(frameIndex);
        device.endPass();
        if (!captured) {
            fail(capture->error(), capture->failureCode());
            return Step::Failed;
        }
    }
    device.beginPass("present");
    app.swapBuffers();
    device.endPass();
    if (profiler)
        profiler->endFrame();
    if (options.benchmark)
        recorder.addFrame(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
                          threadSeconds() - cpuStart, device.callCounter().frame());

    // Example: with 480 frames, frame index 479 becomes 480, which is not below 480, so the pass
    // finishes.
    ++frameIndex;
    progress.update(frameIndex, beat);
    if (frameIndex < frameClock.frameCount())
        return Step::Going;
    return finishPass();
}

OfflineRun::Step OfflineRun::finishPass()
{
    const Pass& pass = passes[passIndex];
    if (profiler)
        profiler->finish();
    // A capture that cannot finish its files ends the progress line first so the failure starts on
    // a fresh line.
    if (pass.capturing && !capture->finish()) {
        progress.finish();
        fail(capture->error(), capture->failureCode());
        return Step::Failed;
    }
    // The pass time runs from startPass(), so it includes opening the outputs of a second pass.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - passStart).count();
    progress.finish();
    if (options.benchmark)
        recorder.endRun(seconds);
    Log::instance().printf("%s: %llu frames in %.2f s", pass.name.c_str(),
                           static_cast<unsigned long long>(frameIndex), seconds);
    passStarted = false;
    // Example: a capturing benchmark has two passes; after the first, index 1 is below 2, so Going
    // is returned and the next frame() starts the second pass from frame 0.
    if (++passIndex < passes.size())
        return Step::Going;
    finished = true;
    report();
    return Step::Done;
}

void OfflineRun::report() const
{
    // The summary goes to standard output, apart from the progress line, which goes to standard
    // error by default.
    if (options.benchmark) {
        std::printf("%s", recorder.table().c_str());
        if (recorder.writeJson(options.benchmarkJson))
            std::printf("Benchmark figures: %s\n", absolute(options.benchmarkJson).c_str());
        else
            std::printf("Cannot write the benchmark figures to %s\n", options.benchmarkJson.c_str());
    }
    // The video line appears only when the capture made a video; with no song file it reads "no
    // music".
    if (capture && capture->video())
        std::printf("Video: %s (%llu frames of %d x %d at %d per second, %.1f s, %s and %s)\n",
                    absolute(*options.capture).c_str(), static_cast<unsigned long long>(frameClock.frameCount()),
                    captureSettings.width, captureSettings.height, options.framesPerSecond,
                    frameClock.durationSeconds(), options.videoCodec.c_str(),
                    captureSettings.audioFile.empty() ? "no music" : options.audioCodec.c_str());
    if (capture && capture->stills()) {
        std::printf("Stills: %s (%d pictures)\n", absolute(capture->stills()->folder()).c_str(),
                    capture->stills()->written());
        // A contact sheet is named only when at least one still was written.
        if (capture->stills()->written() > 0)
            std::printf("Contact sheet: %s\n", absolute(capture->stills()->contactSheetPath()).c_str());
    }
    std::fflush(stdout);
}

bool OfflineRun::end()
{
    // The device's profiler pointer is cleared before the profiler is deleted two lines below.
    if (app.renderDevice())
        app.renderDevice()->setPassProfiler(nullptr);
    // Aborting only an unfinished capture is what leaves no partial files; a finished one is just
    // released.
    if (capture && !finished)
        capture->abort();
    capture.reset();
    profiler.reset();
    // A second call finds capture and profiler already reset and only clears the device's profiler
    // again.
    return finished;
}

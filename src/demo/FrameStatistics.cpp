// Frame-time percentiles and GL calls per frame, written to the log.
#include "demo/FrameStatistics.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace {
// Room for about twenty minutes at 60 frames a second before the list grows.
constexpr size_t RESERVED_FRAMES = 1 << 16;

// Nearest rank: the smallest time that at least the fraction of frames stay within.
double percentile(const std::vector<float>& sorted, double fraction)
{
    // Nearest rank: with 10 frames, 0.9 gives rank 9, i.e. sorted[8], and 0.99 gives ceil(9.9) =
    // 10, i.e. sorted[9]. The clamp keeps the rank from 1 to the size, so fraction 0 still reads
    // sorted[0].
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}
}

FrameStatistics::FrameStatistics()
{
    // Reserved up front so adding a frame does not reallocate during a run.
    durations.reserve(RESERVED_FRAMES);
}

void FrameStatistics::begin(const GLCallCounts& callsBefore)
{
    // Call counts at the start; per-frame figures are the counts since then divided by the frames
    // recorded.
    before = callsBefore;
    durations.clear();
}

void FrameStatistics::addFrame(double seconds)
{
    durations.push_back(static_cast<float>(seconds));
}

void FrameStatistics::write(const GLCallCounts& callsNow, bool everyStateSent) const
{
    // Nothing is logged without frames, which also keeps percentile and back() off an empty list.
    if (durations.empty())
        return;
    // Sorted on a copy, leaving the recorded order as it was.
    std::vector<float> sorted = durations;
    std::sort(sorted.begin(), sorted.end());
    double seconds = 0.0;
    for (float duration : durations)
        seconds += duration;
    const double count = static_cast<double>(durations.size());
    // 6000 draws over 100 frames gives 60.0 per frame.
    auto perFrame = [&](uint64_t now, uint64_t earlier) { return static_cast<double>(now - earlier) / count; };

    Log& log = Log::instance();
    log.begin("frames");
    log.printf("%zu frames in %.2f s: %.1f per second", durations.size(), seconds, seconds > 0.0 ? count / seconds : 0.0);
    log.printf("frame time: median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, longest %.2f ms", percentile(sorted, 0.5) * 1000.0,
               percentile(sorted, 0.9) * 1000.0, percentile(sorted, 0.99) * 1000.0, sorted.back() * 1000.0);
    log.printf("GL calls per frame: %.1f state, %.1f binds, %.1f draws, %.1f clears, %.1f uniforms, %.1f in all",
               perFrame(callsNow.state, before.state), perFrame(callsNow.binds, before.binds),
               perFrame(callsNow.draws, before.draws), perFrame(callsNow.clears, before.clears),
               perFrame(callsNow.uniforms, before.uniforms), perFrame(callsNow.total(), before.total()));
    log.write(everyStateSent ? "state cache: off, every state sent" : "state cache: on");
    log.end("frames");
}

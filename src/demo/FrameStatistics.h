// The frames a run played, for the summary the log gets at exit: how many,
// how fast, how long they took, and how many GL calls each made by kind
// (what the device's state cache saves shows there).
#pragma once

#include "rend/GLCallCounter.h"

#include <vector>

class FrameStatistics {
public:
    FrameStatistics();

    // Before the first frame: the device's call totals so far, which belong
    // to the start-up.
    void begin(const GLCallCounts& callsBefore);
    // The time from one frame's start to the next, in seconds.
    void addFrame(double seconds);
    int frames() const { return static_cast<int>(durations.size()); }

    // Writes the section "frames": the count and rate, the median, 90th and
    // 99th percentile and longest frame times, and the GL calls per frame
    // by kind, given the device's totals now.
    void write(const GLCallCounts& callsNow, bool everyStateSent) const;

private:
    GLCallCounts before;
    std::vector<float> durations;
};

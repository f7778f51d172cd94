// The progress of an offline run on the terminal: beat, percent, frames per
// second and time left, rewritten in place on a terminal and written as a
// line every tenth of the way otherwise (a log or a CI's output).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressLine {
public:
    explicit ProgressLine(FILE* stream = stderr);

    void start(const std::string& what, uint64_t frames, float endBeat);
    void update(uint64_t frame, float beat);
    // The last state, then a new line.
    void finish();

    // "beat 12.0 / 64  19%  48.2 fps  0:12 left"
    static std::string describe(float beat, float endBeat, uint64_t frame, uint64_t frames, double seconds);

private:
    using Clock = std::chrono::steady_clock;
    void show(uint64_t frame, float beat, bool last);

    FILE* out;
    bool terminal;
    std::string title;
    uint64_t total = 0;
    float end = 0.0f;
    Clock::time_point started{};
    Clock::time_point shown{};
    int tenthsShown = -1;
    uint64_t lastFrame = 0;
    float lastBeat = 0.0f;
};

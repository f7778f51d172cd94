// The offline clock: frame n of a run at a fixed rate lies n / rate seconds
// after its start beat, whatever the audio clock says.
#pragma once

#include <cmath>
#include <cstdint>

class FrameClock {
public:
    FrameClock() = default;
    FrameClock(float startBeat, float endBeat, int framesPerSecond, int beatsPerMinute)
        : start(startBeat)
        , end(endBeat)
        , rate(framesPerSecond)
        , secondsPerBeat(beatsPerMinute > 0 ? 60.0 / beatsPerMinute : 1.0)
    {
    }

    float startBeat() const { return start; }
    float endBeat() const { return end; }
    int framesPerSecond() const { return rate; }
    int beatsPerMinute() const { return int(std::lround(60.0 / secondsPerBeat)); }

    // Every frame whose beat lies below the end.
    uint64_t frameCount() const
    {
        const double frames = (double(end) - double(start)) * secondsPerBeat * rate;
        return frames > 0.0 ? uint64_t(std::ceil(frames - 1e-6)) : 0;
    }
    double durationSeconds() const { return double(frameCount()) / rate; }
    double startSeconds() const { return double(start) * secondsPerBeat; }

    float beatOfFrame(uint64_t frame) const { return float(double(start) + double(frame) / (rate * secondsPerBeat)); }
    // The first frame at or after the beat (a beat that falls on a frame is
    // that frame); negative before the start.
    int64_t frameOfBeat(float beat) const
    {
        return int64_t(std::ceil((double(beat) - double(start)) * secondsPerBeat * rate - 1e-6));
    }
    double frameSeconds() const { return 1.0 / rate; }

private:
    float start = 0.0f;
    float end = 0.0f;
    int rate = 60;
    double secondsPerBeat = 1.0;
};

// Where mixed audio goes: a sound device, or a silent clock that consumes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class AudioMixer;

// Sees every buffer an output plays, on the audio thread, with the time its
// first frame is heard: for tests and tools that listen to what is played.
using AudioMonitor = std::function<void(const int16_t* stereo, int frames, std::chrono::steady_clock::time_point heard)>;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starting a running output, or stopping a stopped one, changes nothing.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual int rate() const = 0;
    // Frames asked of the mixer at a time.
    virtual int bufferFrames() const = 0;
    // Milliseconds from a buffer's time on the playback clock to its being
    // heard: one buffer, rounded up to whole milliseconds (24 for 1024 frames
    // at 44100 Hz). Music time subtracts it from the playback position.
    uint32_t latency() const { return latencyOf(bufferFrames(), rate()); }
    static uint32_t latencyOf(int frames, int rate)
    {
        return rate > 0 ? uint32_t((int64_t(frames) * 1000 + rate - 1) / rate) : 0;
    }
    virtual bool isSilent() const = 0;
    // An empty monitor stops the listening.
    virtual void setMonitor(AudioMonitor monitor) = 0;
};

// Sums the playing streams into the output's buffer on the audio thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AudioStream;

class AudioMixer {
public:
    explicit AudioMixer(int expectedFrames);

    // Main thread. Adding a stream twice keeps one entry.
    void add(std::shared_ptr<AudioStream> stream);
    void remove(const AudioStream* stream);
    void clear();
    size_t streamCount() const;

    // Audio thread: frames of 16-bit stereo, handed to the device at when
    // (the time the playback clock counts them from; it may lie ahead).
    void mix(int16_t* out, int frames, std::chrono::steady_clock::time_point when);
    // Main thread: lets every stream decode ahead.
    void prefetch();

private:
    // Always taken before a stream's own lock, never after it.
    mutable std::mutex lock;
    std::vector<std::shared_ptr<AudioStream>> streams;
    std::vector<int32_t> accumulator;
};

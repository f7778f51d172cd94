// The audio layer's front: opens the output (a sound device, else a silent
// one), creates streams from files and lets them decode ahead.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/AudioStream.h"

#include <cstdint>
#include <memory>
#include <string>

class AudioMixer;

class AudioSystem {
public:
    static constexpr int DEFAULT_RATE = 44100;
    // About 23 ms at 44100 Hz: one buffer in flight is the output's latency.
    static constexpr int BUFFER_FRAMES = 1024;

    AudioSystem() = default;
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Opens the default sound device at rate, 16-bit stereo, and starts it.
    // Without one it writes one log line and plays on a silent output that
    // consumes samples in real time; false only when that fails too.
    bool initialise(int rate = DEFAULT_RATE);
    bool isInitialised() const { return output != nullptr; }
    // Closes the output; streams stay usable but no longer play.
    void free();
    bool start();
    void stop();

    // Milliseconds between handing a frame to the output and hearing it.
    uint32_t latency() const { return latencyMs; }
    int rate() const;
    bool isSilent() const;

    // Decodes while playing; length and positions are exact from the start.
    // Null with a reason in error for a missing or undecodable file.
    std::shared_ptr<AudioStream> createStream(const std::string& path, std::string& error);
    std::shared_ptr<AudioStream> createStream(std::unique_ptr<AudioDecoder> decoder);

    // Listens to what the output plays (see AudioMonitor); false without an
    // output.
    bool setMonitor(AudioMonitor monitor);

    // Once per frame: streams decode ahead, off the audio thread.
    void update();

private:
    std::shared_ptr<AudioMixer> mixer;
    std::unique_ptr<AudioOutput> output;
    bool sdlAudio = false;
    uint32_t latencyMs = 0;
};

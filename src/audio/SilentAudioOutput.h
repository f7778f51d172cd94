// A silent output for machines without a sound device: a thread that takes
// one buffer from the mixer every buffer period, paced on the steady clock.
#pragma once

#include "audio/AudioOutput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class SilentAudioOutput : public AudioOutput {
public:
    SilentAudioOutput(int rate, int frames, std::shared_ptr<AudioMixer> mixer);
    ~SilentAudioOutput() override;
    SilentAudioOutput(const SilentAudioOutput&) = delete;
    SilentAudioOutput& operator=(const SilentAudioOutput&) = delete;

    bool start() override;
    void stop() override;
    int rate() const override { return sampleRate; }
    int bufferFrames() const override { return frames; }
    bool isSilent() const override { return true; }
    void setMonitor(AudioMonitor monitor) override;

private:
    void run();

    int sampleRate;
    int frames;
    std::shared_ptr<AudioMixer> mixer;
    std::vector<int16_t> buffer;

    // Guards the flags and the monitor.
    std::mutex lock;
    AudioMonitor listener;
    std::condition_variable wake;
    bool running = false;
    bool quitting = false;
    std::thread thread;
};

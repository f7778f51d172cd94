// Audio output through an SDL audio device, 16-bit stereo.
#pragma once

#include "audio/AudioOutput.h"

#include <SDL2/SDL.h>

#include <string>

class SdlAudioOutput : public AudioOutput {
public:
    // Opens the default device of the current SDL audio driver, paused.
    // Null with SDL's reason in error when it cannot.
    static std::unique_ptr<SdlAudioOutput> open(int rate, int frames, std::shared_ptr<AudioMixer> mixer, std::string& error);
    ~SdlAudioOutput() override;

    bool start() override;
    void stop() override;
    int rate() const override { return obtained.freq; }
    int bufferFrames() const override { return obtained.samples; }
    bool isSilent() const override { return false; }
    void setMonitor(AudioMonitor monitor) override;

private:
    SdlAudioOutput() = default;
    static void callback(void* self, Uint8* stream, int bytes);

    std::shared_ptr<AudioMixer> mixer;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec obtained{};
    // Set under the device's lock, which SDL holds around the callback.
    AudioMonitor listener;
};

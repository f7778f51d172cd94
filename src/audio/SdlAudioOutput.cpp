// SDL calls back on its own audio thread whenever the device wants a buffer.
#include "audio/SdlAudioOutput.h"

#include "audio/AudioMixer.h"

#include <chrono>

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(int rate, int frames, std::shared_ptr<AudioMixer> mixer, std::string& error)
{
    std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput());
    output->mixer = std::move(mixer);
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = Uint16(frames);
    wanted.callback = &SdlAudioOutput::callback;
    wanted.userdata = output.get();
    // No changes allowed: SDL converts for a device that differs, so the
    // mixer always works at the rate and buffer size asked for.
    output->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &output->obtained, 0);
    if (output->device == 0) {
        error = std::string("SDL_OpenAudioDevice failed: ") + SDL_GetError();
        return nullptr;
    }
    return output;
}

SdlAudioOutput::~SdlAudioOutput()
{
    if (device != 0)
        SDL_CloseAudioDevice(device);
}

bool SdlAudioOutput::start()
{
    SDL_PauseAudioDevice(device, 0);
    return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING;
}

void SdlAudioOutput::stop()
{
    SDL_PauseAudioDevice(device, 1);
}

void SdlAudioOutput::setMonitor(AudioMonitor monitor)
{
    SDL_LockAudioDevice(device);
    listener = std::move(monitor);
    SDL_UnlockAudioDevice(device);
}

void SdlAudioOutput::callback(void* self, Uint8* stream, int bytes)
{
    // The buffer is handed over now: the clock counts its frames from here,
    // and it is heard once the buffer the device still holds has played
    // (see Song::updateMusicTime for why that is one buffer).
    auto when = std::chrono::steady_clock::now();
    auto* output = static_cast<SdlAudioOutput*>(self);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    int frames = bytes / 4;
    output->mixer->mix(samples, frames, when);
    if (output->listener) {
        auto queued = std::chrono::nanoseconds(int64_t(output->obtained.samples) * 1000000000 / output->obtained.freq);
        output->listener(samples, frames, when + queued);
    }
}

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

void SdlAudioOutput::callback(void* self, Uint8* stream, int bytes)
{
    // The buffer starts to play about now; the clock interpolates from here.
    auto when = std::chrono::steady_clock::now();
    static_cast<SdlAudioOutput*>(self)->mixer->mix(reinterpret_cast<int16_t*>(stream), bytes / 4, when);
}

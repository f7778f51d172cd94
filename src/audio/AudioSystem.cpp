// Output selection: SDL's device first, then our own silent real-time output.
#include "audio/AudioSystem.h"

#include "audio/AudioMixer.h"
#include "audio/SdlAudioOutput.h"
#include "audio/SilentAudioOutput.h"
#include "core/Log.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <system_error>

AudioSystem::~AudioSystem()
{
    // Releases the output, its thread and the SDL subsystem even when free was never called.
    free();
}

bool AudioSystem::initialise(int rate)
{
    // A second call keeps the open output and ignores the new rate.
    if (output)
        return true;
    if (rate < 1)
        return false;
    // The mixer exists before either output, and the output that opens is the one that receives
    // it.
    mixer = std::make_shared<AudioMixer>(BUFFER_FRAMES);
    std::string reason;
    // SDL_InitSubSystem returns 0 on success; the flag records that SDL_QuitSubSystem is owed.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        sdlAudio = true;
        const char* driver = SDL_GetCurrentAudioDriver();
        // SDL's own dummy driver sleeps whole milliseconds per buffer and
        // drifts against the wall clock; our silent output keeps time.
        if (driver && std::strcmp(driver, "dummy") == 0)
            reason = "dummy audio driver";
        else
            output = SdlAudioOutput::open(rate, BUFFER_FRAMES, mixer, reason);
    } else {
        reason = std::string("SDL_InitSubSystem(SDL_INIT_AUDIO) failed: ") + SDL_GetError();
    }
    if (!output) {
        // The SDL subsystem is released when no SDL output opened, since the silent output does
        // not use it.
        if (sdlAudio) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            sdlAudio = false;
        }
        Log::instance().printf("No audio output device (%s): playing on a silent output", reason.c_str());
        // Starting the silent output's thread may throw; the mixer is then dropped, so the system
        // stays uninitialised.
        try {
            output = std::make_unique<SilentAudioOutput>(rate, BUFFER_FRAMES, mixer);
        } catch (const std::system_error& failure) {
            Log::instance().printf("Unable to start the silent audio output: %s", failure.what());
            mixer.reset();
            return false;
        }
    }
    // The latency is read before start so that a later failure still resets it through free.
    latencyMs = output->latency();
    if (!output->start()) {
        Log::instance().printf("Unable to start the audio output: %s", SDL_GetError());
        // free leaves isInitialised false, so a later initialise tries from scratch.
        free();
        return false;
    }
    return true;
}

void AudioSystem::free()
{
    if (output)
        output->stop();
    output.reset(); // joins the audio thread: no mix runs after this
    // The mixer is cleared only after the audio thread has been joined, so no mix can be running
    // while it is emptied.
    if (mixer)
        mixer->clear();
    mixer.reset();
    if (sdlAudio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio = false;
    }
    latencyMs = 0;
}

bool AudioSystem::start()
{
    // After free, or before initialise, this returns false.
    return output && output->start();
}

void AudioSystem::stop()
{
    if (output)
        output->stop();
}

int AudioSystem::rate() const
{
    return output ? output->rate() : 0;
}

bool AudioSystem::isSilent() const
{
    return output && output->isSilent();
}

std::shared_ptr<AudioStream> AudioSystem::createStream(const std::string& path, std::string& error)
{
    // This check comes first, so no file is opened when nothing could play it.
    if (!output) {
        error = "no audio output";
        return nullptr;
    }
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::openFile(path, error);
    if (!decoder)
        return nullptr;
    return createStream(std::move(decoder));
}

std::shared_ptr<AudioStream> AudioSystem::createStream(std::unique_ptr<AudioDecoder> decoder)
{
    if (!output || !decoder)
        return nullptr;
    // Each stream runs at the output's rate and holds only a weak reference to the mixer.
    return std::make_shared<AudioStream>(std::move(decoder), output->rate(), mixer);
}

bool AudioSystem::setMonitor(AudioMonitor monitor)
{
    if (!output)
        return false;
    output->setMonitor(std::move(monitor));
    return true;
}

void AudioSystem::update()
{
    if (mixer)
        mixer->prefetch();
}

// Start-up and shutdown of the audio layer and the making of songs.
#include "audio/SoundDevice.h"

#include "audio/Song.h"
#include "core/Log.h"

namespace {
// Output sample rate in Hz, passed to the audio layer at initialise.
constexpr int OUTPUT_RATE = 44100;
}

SoundDevice::~SoundDevice()
{
    // Stops before freeing, and only when the output was opened, so a failed initialise leaves
    // nothing to release.
    if (initialised) {
        system.stop();
        system.free();
        initialised = false;
    }
}

bool SoundDevice::initialise()
{
    if (!system.initialise(OUTPUT_RATE))
        return false;
    // Read once here; every song made later by loadSong gets this value.
    latencyMs = system.latency();
    initialised = true;
    return true;
}

Ref<Song> SoundDevice::loadSong(const std::string& path)
{
    std::string error;
    std::shared_ptr<AudioStream> stream = system.createStream(path, error);
    if (!stream) {
        Log::instance().printf("Unable to open stream \"%s\": %s", path.c_str(), error.c_str());
        return Ref<Song>();
    }
    return Ref<Song>(new Song(std::move(stream), latencyMs, path));
}

void SoundDevice::start()
{
    system.start();
}

void SoundDevice::playSong(Song& song, float loopStart, float loopEnd, bool looping)
{
    // The song's play is called even when the device was never initialised.
    if (initialised)
        start();
    song.play(loopStart, loopEnd, looping);
}

void SoundDevice::update()
{
    system.update();
}

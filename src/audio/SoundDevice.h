// The demo's audio output: initialises the audio layer and makes songs.
#pragma once

#include "audio/AudioSystem.h"
#include "core/Object.h"

#include <cstdint>
#include <string>

class Song;

class SoundDevice : public Object {
public:
    SoundDevice() = default;
    // Stops and frees the output when it was initialised.
    ~SoundDevice() override;

    // Opens the output at 44100 Hz and takes its latency. False when no
    // output, not even the silent one, could be opened.
    bool initialise();
    bool isInitialised() const { return initialised; }
    uint32_t latency() const { return latencyMs; }

    // A song streaming the file, with the device's latency; null (and a log
    // line) for a missing or undecodable file or an uninitialised device.
    Ref<Song> loadSong(const std::string& path);

    // Starts the output (after a stop; initialising starts it too).
    void start();
    // Starts the output when initialised, then the song from its start beat
    // with its loop: the end of the start-up sequence.
    void playSong(Song& song, float loopStart, float loopEnd, bool looping);
    // Once per frame, after the swap.
    void update();

    AudioSystem& audio() { return system; }

private:
    AudioSystem system;
    uint32_t latencyMs = 0;
    bool initialised = false;
};

// The music track: its stream, tempo, loop and the music time of each frame.
#pragma once

#include "audio/AudioStream.h"
#include "audio/Sound.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Song : public Sound {
public:
    // Frees the stream.
    ~Song() override;

    // Sets bpm and beats per millisecond (single precision, as the content
    // description's loader does) and resets the beat; the next beat is 1.
    void setTempo(int bpm);
    // Loops the stretch between two beats: the stream jumps from the end back
    // to the start at the exact frame, on the audio thread.
    void setLoop(float startBeat, float endBeat);
    // Plays from the start; a start beat above 0 moves there, and then a
    // loop is set when looping is on and the end beat lies after the start.
    void play(float startBeat, float endBeat, bool looping);
    // The music time of this frame: the position heard now, in beats.
    float updateMusicTime();

    // The song's length at its tempo.
    float lengthInBeats() const;
    int bpm() const { return beatsPerMinute; }
    float beatsPerMillisecond() const { return beatsPerMs; }
    float beat() const { return currentBeat; }
    float beatFraction() const { return fraction; }
    float nextBeat() const { return followingBeat; }
    uint32_t latency() const { return latencyMs; }
    void setLatency(uint32_t milliseconds) { latencyMs = milliseconds; }

    int64_t startPosition() const { return startBytes; }
    int64_t loopStart() const { return loopStartBytes; }
    int64_t loopEnd() const { return loopEndBytes; }
    uint32_t loopSync() const { return sync; }
    AudioStream& stream() { return *audio; }

private:
    friend class SoundDevice;
    // Made by SoundDevice::loadSong; takes the device's latency.
    Song(std::shared_ptr<AudioStream> stream, uint32_t latency);
    static void onLoopEnd(uint32_t sync, AudioStream& stream, void* song);

    std::shared_ptr<AudioStream> audio;
    uint32_t sync = 0;
    int64_t startBytes = 0;
    // Read by the loop sync on the audio thread.
    std::atomic<int64_t> loopStartBytes{0};
    int64_t loopEndBytes = 0;
    uint32_t latencyMs;
    int beatsPerMinute = 60;
    float beatsPerMs = 0.0f;
    float currentBeat = 0.0f;
    float fraction = 0.0f;
    float followingBeat = 0.0f;
};

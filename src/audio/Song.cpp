// Tempo, loop and music time of the song on top of its stream.
#include "audio/Song.h"

#include <algorithm>
#include <cmath>

Song::Song(std::shared_ptr<AudioStream> stream, uint32_t latency)
    : audio(std::move(stream))
    , latencyMs(latency)
{
}

Song::~Song()
{
    audio->free();
}

void Song::setTempo(int tempo)
{
    beatsPerMinute = tempo;
    // Single precision on purpose: the music time of every frame depends on it.
    beatsPerMs = float(tempo) * 0.016666668f * 0.001f;
    currentBeat = 0.0f;
    fraction = 0.0f;
    followingBeat = 1.0f;
}

void Song::setLoop(float startBeat, float endBeat)
{
    int64_t length = audio->lengthBytes();
    double duration = audio->bytesToSeconds(length);
    float secondsPerBeat = 1.0f / (beatsPerMs * 1000.0f);
    int64_t start = audio->secondsToBytes(std::max(0.0, double(secondsPerBeat * startBeat)));
    int64_t end = audio->secondsToBytes(std::min(duration, double(secondsPerBeat * endBeat)));
    if (start > length)
        start = 0;
    if (end > length)
        end = length;
    // The start is in place before the sync that reads it exists.
    loopStartBytes = start;
    loopEndBytes = end;
    if (sync != 0)
        audio->removeSync(sync);
    sync = audio->setPositionSync(end, &Song::onLoopEnd, this);
    audio->setPositionBytes(start);
    startBytes = 0;
    audio->setLooping(true);
}

void Song::onLoopEnd(uint32_t, AudioStream& stream, void* user)
{
    Song* song = static_cast<Song*>(user);
    if (!stream.setPositionBytes(song->loopStartBytes))
        stream.setPositionBytes(0);
}

void Song::play(float startBeat, float endBeat, bool looping)
{
    audio->play(true);
    if (startBeat > 0.0f) {
        double seconds = startBeat / (beatsPerMs * 1000.0f);
        int64_t position = audio->secondsToBytes(seconds);
        if (audio->setPositionBytes(position))
            startBytes = position;
        if (looping && endBeat > startBeat)
            setLoop(startBeat, endBeat);
    }
}

float Song::lengthInBeats() const
{
    return float(audio->bytesToSeconds(audio->lengthBytes()) * 1000.0 * beatsPerMs);
}

float Song::updateMusicTime()
{
    int64_t position = audio->positionBytes();
    double seconds = audio->bytesToSeconds(position);
    // The position counts a buffer's frames from the moment it is handed to
    // the output; the listener hears them one output latency later.
    // - The silent output hands each buffer over exactly one latency before
    //   it plays it, so this difference is what is heard, to the frame.
    // - An SDL device is handed a buffer in SDL's callback, which runs when
    //   the device can take one more: the buffer before it is still queued,
    //   so the new one is heard about one buffer period later (PulseAudio and
    //   PipeWire keep one buffer of SDL's size as their target; SDL2 reports
    //   no latency of its own). The latency is that period rounded up to
    //   whole milliseconds, 24 ms for 1024 frames at 44100 Hz: music time is
    //   then at most 0.8 ms ahead of what is heard.
    float heard = float(seconds - latencyMs * 0.001);
    currentBeat = heard * 1000.0f * beatsPerMs;
    followingBeat = currentBeat + beatsPerMs;
    fraction = currentBeat - std::floor(currentBeat);
    return currentBeat;
}

// A playable stream: a decoder, its loop flag and position syncs, and the
// smooth playback clock that positions are read from.
#pragma once

#include "audio/AudioDecoder.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AudioMixer;
class AudioStream;

// Runs on the audio thread while the stream is being mixed, at the exact
// frame of the sync; a position set from here takes effect at that frame.
using AudioSyncCallback = void (*)(uint32_t sync, AudioStream& stream, void* user);

class AudioStream : public std::enable_shared_from_this<AudioStream> {
public:
    using Clock = std::chrono::steady_clock;
    // Bytes of one frame: positions count bytes of 16-bit stereo PCM.
    static constexpr int64_t FRAME_BYTES = 4;

    AudioStream(std::unique_ptr<AudioDecoder> decoder, int deviceRate, std::weak_ptr<AudioMixer> mixer);
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    int rate() const { return streamRate; }
    int64_t lengthBytes() const { return length * FRAME_BYTES; }
    double bytesToSeconds(int64_t bytes) const;
    // Rounds down to a whole frame.
    int64_t secondsToBytes(double seconds) const;

    // Starts playing (from the start when restart is set, else from where it
    // stands). False once the stream has been freed or its output is gone.
    bool play(bool restart);
    // Stops where it stands; play(false) goes on from there.
    void stop();
    bool isPlaying() const;
    // Stops the stream for good and leaves its output.
    void free();

    // The frame being handed to the output now (heard one output latency
    // later), interpolated from the time of the last mix, never past what
    // was handed.
    int64_t positionBytes() const;
    // Fails for a position outside [0, length] or when the decoder cannot
    // get there (the stream then stays where it was).
    bool setPositionBytes(int64_t bytes);

    // The stream wraps to 0 at its end while looping is set.
    void setLooping(bool looping);
    bool isLooping() const;

    // Fires whenever playback reaches the byte position; returns 0 for a
    // position outside the stream or without a callback.
    uint32_t setPositionSync(int64_t bytes, AudioSyncCallback callback, void* user);
    bool removeSync(uint32_t sync);

    // Audio thread: adds frames (at the output's rate) into the accumulator
    // and records when the output counts them from, for the clock. That time
    // may lie ahead: an output may take a buffer before the previous one has
    // played.
    void mixInto(int32_t* accumulator, int frames, Clock::time_point when);
    // Main thread: decodes ahead of playback so the audio thread mostly copies.
    void prefetch();

private:
    struct Sync {
        uint32_t id;
        int64_t frame;
        AudioSyncCallback callback;
        void* user;
    };
    // One stretch of frames handed out in a mix: from offset (frames into
    // that mix) on, playback ran from frame start, or stood at it.
    struct Segment {
        int64_t offset;
        int64_t start;
        bool advancing;
    };
    struct ClockRecord {
        Clock::time_point when{};
        int64_t handed = 0; // stream frames handed out in that mix
        std::array<Segment, 16> segments{};
        int count = 0;
        bool valid = false;
    };

    int64_t produce(int16_t* stereo, int64_t frames);
    int64_t take(int16_t* stereo, int64_t frames);
    bool seekTo(int64_t frame);
    void fireSyncs();
    void addSegment(int64_t start, bool advancing);
    void holdClockAt(int64_t frame);
    int64_t nextSyncAfter(int64_t frame) const;

    mutable std::recursive_mutex lock;
    std::unique_ptr<AudioDecoder> decoder;
    std::weak_ptr<AudioMixer> mixer;
    int streamRate;
    int deviceRate;
    int64_t length;

    bool playing = false;
    bool freed = false;
    bool looping = false;
    // Next frame to hand out.
    int64_t playFrame = 0;
    // The decoder failed before the stated end: silence until the next seek.
    bool decoderFailed = false;

    std::vector<Sync> syncs;
    uint32_t nextSyncId = 1;
    // Syncs at the current frame fire once: set again by progress or a seek
    // from the main thread, not by a seek from a sync (no endless loops).
    bool syncsArmed = true;
    bool inMix = false;
    int64_t mixOffset = 0;

    std::vector<int16_t> ahead;
    size_t aheadFrom = 0;

    // Rate conversion (linear) in 32.32 fixed point when the rates differ.
    uint64_t phase = 0;
    uint64_t phaseStep = 0;
    std::array<int32_t, 2> previousFrame{};
    std::array<int32_t, 2> nextFrame{};

    std::vector<int16_t> scratch;
    void clearClock();
    void pushClock(const ClockRecord& record);

    // The last few mixes, newest at newestRecord: the clock reads the newest
    // one whose buffer has begun to play. An output may mix several buffers
    // ahead of their time (the silent one mixes four), so the history holds
    // those and the one playing.
    std::array<ClockRecord, 8> history{};
    size_t newestRecord = 0;
    ClockRecord building;
};

// Stream playback on the audio thread: syncs and loop wraps at exact frames,
// rate conversion, and the clock that interpolates between mixes.
#include "audio/AudioStream.h"

#include "audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Decoded ahead of playback by prefetch: half a second.
constexpr int64_t AHEAD_SECONDS_DIVISOR = 2;
// The most frames prefetch() decodes in one hold of the stream's lock.
constexpr int64_t PREFETCH_CHUNK = 4096;
// 1.0 in 32.32 fixed point; the resampling phase counts source frames in units of 2^32.
constexpr uint64_t ONE = uint64_t(1) << 32;
// Beyond any real position; keeps conversions of huge or infinite times defined.
constexpr double MAX_SECONDS = 1e12;
}

AudioStream::AudioStream(std::unique_ptr<AudioDecoder> source, int outputRate, std::weak_ptr<AudioMixer> owner)
    : decoder(std::move(source))
    , mixer(std::move(owner))
    , streamRate(decoder->rate())
    , deviceRate(outputRate)
    , length(decoder->lengthFrames())
{
    // Source frames per device frame in 32.32 fixed point: 48000 into 44100 gives about 1.088 x
    // 2^32; mixInto() copies straight through when phaseStep is 0.
    if (streamRate != deviceRate)
        phaseStep = (uint64_t(streamRate) << 32) / uint64_t(deviceRate);
}

double AudioStream::bytesToSeconds(int64_t bytes) const
{
    // Whole frames only: the bytes of a partial frame are dropped before dividing by the rate.
    return double(bytes / FRAME_BYTES) / streamRate;
}

int64_t AudioStream::secondsToBytes(double seconds) const
{
    // A NaN has no defined conversion to an integer, so it reads as position 0.
    if (std::isnan(seconds))
        return 0;
    seconds = std::clamp(seconds, -MAX_SECONDS, MAX_SECONDS);
    // Rounds down to a frame boundary: 1.5 s at 44100 Hz is frame 66150.
    return int64_t(std::floor(seconds * streamRate)) * FRAME_BYTES;
}

bool AudioStream::play(bool restart)
{
    // Taken before the stream's lock; a mixer that is already gone makes play() fail.
    std::shared_ptr<AudioMixer> output = mixer.lock();
    {
        std::lock_guard guard(lock);
        if (freed || !output)
            return false;
        if (restart) {
            // A restart goes back to frame 0 and re-arms the syncs, so one set at 0 fires on the
            // first mix.
            seekTo(0);
            syncsArmed = true;
        }
        playing = true;
        // From now until the first mix is recorded, the position counts forward from playFrame.
        holdClockAt(playFrame);
    }
    // The mixer locks itself before any stream: never hold ours while asking.
    output->add(shared_from_this());
    return true;
}

void AudioStream::stop()
{
    std::lock_guard guard(lock);
    if (!playing)
        return;
    // What was handed out but not yet played is dropped: go on from what is heard.
    int64_t frame = positionBytes() / FRAME_BYTES;
    playing = false;
    // seekTo() also drops the prefetched frames, so decoding resumes at the frame that was heard.
    seekTo(frame);
    syncsArmed = true;
    // With no records, positionBytes() reports playFrame.
    clearClock();
}

bool AudioStream::isPlaying() const
{
    std::lock_guard guard(lock);
    return playing;
}

void AudioStream::free()
{
    {
        std::lock_guard guard(lock);
        // Flagged under the lock first, so a mix that comes before the removal adds nothing.
        freed = true;
        playing = false;
    }
    if (std::shared_ptr<AudioMixer> output = mixer.lock())
        output->remove(this);
}

int64_t AudioStream::positionBytes() const
{
    std::lock_guard guard(lock);
    Clock::time_point now = Clock::now();
    const ClockRecord* record = nullptr;
    // Walks the ring from newest to oldest and stops at the first record whose time has come; if
    // none has, the oldest valid record is used.
    for (size_t back = 0; back < history.size(); ++back) {
        const ClockRecord& candidate = history[(newestRecord + history.size() - back) % history.size()];
        if (!candidate.valid)
            break;
        record = &candidate;
        if (candidate.when <= now)
            break;
    }
    if (!record)
        return playFrame * FRAME_BYTES;
    const ClockRecord& clock = *record;
    double elapsed = std::chrono::duration<double>(now - clock.when).count() * streamRate;
    // Frames heard since that mix began, capped to what it handed out: 10 ms after its start at
    // 44100 Hz gives 441.
    int64_t played = std::clamp<int64_t>(int64_t(std::floor(std::max(elapsed, 0.0))), 0, clock.handed);
    const Segment* segment = &clock.segments[0];
    // Takes the last segment starting at or before the heard offset: with segments {0, 5000} and
    // {300, 0}, 400 frames heard give frame 100, just after a loop wrap.
    for (int i = 1; i < clock.count && clock.segments[size_t(i)].offset <= played; ++i)
        segment = &clock.segments[size_t(i)];
    // A held segment, as at the end of the data, stays at its start frame.
    int64_t frame = segment->advancing ? segment->start + (played - segment->offset) : segment->start;
    return frame * FRAME_BYTES;
}

bool AudioStream::setPositionBytes(int64_t bytes)
{
    std::lock_guard guard(lock);
    // A position exactly at the end, length frames, is accepted.
    if (bytes < 0 || bytes / FRAME_BYTES > length || freed)
        return false;
    int64_t frame = bytes / FRAME_BYTES;
    if (!seekTo(frame))
        return false;
    if (inMix) {
        // Set by a sync: playback continues from here within this very mix.
        addSegment(frame, true);
    } else {
        syncsArmed = true;
        // Outside a mix, a playing stream's clock restarts from the new frame and a stopped one
        // reports playFrame.
        if (playing)
            holdClockAt(frame);
        else
            clearClock();
    }
    return true;
}

void AudioStream::setLooping(bool loop)
{
    std::lock_guard guard(lock);
    looping = loop;
}

bool AudioStream::isLooping() const
{
    std::lock_guard guard(lock);
    return looping;
}

uint32_t AudioStream::setPositionSync(int64_t bytes, AudioSyncCallback callback, void* user)
{
    std::lock_guard guard(lock);
    if (!callback || bytes < 0 || bytes / FRAME_BYTES > length || freed)
        return 0;
    // Ids skip 0, the value of a refused sync: after 0xFFFFFFFF the next id is 1.
    uint32_t id = nextSyncId++;
    if (nextSyncId == 0)
        nextSyncId = 1;
    // Kept as a frame: the byte offset is rounded down to whole frames.
    syncs.push_back({id, bytes / FRAME_BYTES, callback, user});
    return id;
}

bool AudioStream::removeSync(uint32_t sync)
{
    std::lock_guard guard(lock);
    auto found = std::find_if(syncs.begin(), syncs.end(), [sync](const Sync& s) { return s.id == sync; });
    if (found == syncs.end())
        return false;
    syncs.erase(found);
    return true;
}

void AudioStream::mixInto(int32_t* accumulator, int frames, Clock::time_point when)
{
    std::lock_guard guard(lock);
    if (!playing || freed || frames <= 0)
        return;
    // Tells setPositionBytes() that a seek comes from a sync callback inside this mix.
    inMix = true;
    // Segments are collected into this record while produce() hands out frames; it joins the
    // history when the mix ends.
    building = ClockRecord{};
    building.when = when;
    building.valid = true;
    if (phaseStep == 0) {
        scratch.resize(size_t(frames) * 2);
        building.handed = produce(scratch.data(), frames);
        for (size_t i = 0; i < size_t(frames) * 2; ++i)
            accumulator[i] += scratch[i];
    } else {
        // Source frames needed: the whole part of the phase after advancing it frames times; phase
        // 0, 1024 frames and a step of about 1.088 give 1114.
        int64_t pulls = int64_t((phase + uint64_t(frames) * phaseStep) >> 32);
        scratch.resize(size_t(pulls) * 2 + 2);
        building.handed = produce(scratch.data(), pulls);
        size_t next = 0;
        for (int i = 0; i < frames; ++i) {
            // Upper 16 bits of the fraction between previousFrame and nextFrame, a weight from 0
            // to 65535.
            int64_t fraction = int64_t(phase >> 16); // 16 bits are plenty for 16-bit samples
            for (size_t c = 0; c < 2; ++c)
                accumulator[2 * size_t(i) + c] +=
                    int32_t(previousFrame[c] + (((nextFrame[c] - previousFrame[c]) * fraction) >> 16));
            phase += phaseStep;
            // Each whole source frame crossed moves the pair on by one pulled frame.
            while (phase >= ONE) {
                phase -= ONE;
                previousFrame = nextFrame;
                nextFrame = {scratch[2 * next], scratch[2 * next + 1]};
                ++next;
            }
        }
    }
    pushClock(building);
    inMix = false;
}

int64_t AudioStream::produce(int16_t* out, int64_t frames)
{
    // Offsets within this mix count frames handed out; each segment records at which offset a jump
    // (sync seek, loop wrap or end) takes effect.
    mixOffset = 0;
    addSegment(playFrame, true);
    // Syncs due at the current frame fire before anything is handed out, if armed.
    fireSyncs();
    while (mixOffset < frames) {
        if (playFrame >= length) {
            if (looping && length > 0) {
                // Progress is certain after a wrap: the next pass hands out at least a frame.
                seekTo(0);
                addSegment(0, true);
                syncsArmed = true;
                fireSyncs();
                continue;
            }
            // Not looping: the rest is silence, a held segment keeps the clock at the end, and
            // playback stops.
            std::memset(out + 2 * mixOffset, 0, size_t(frames - mixOffset) * 4);
            addSegment(length, false);
            mixOffset = frames;
            playing = false;
            break;
        }
        // Each chunk ends at the next sync so that sync fires at its exact frame: at frame 1000
        // with a sync at 1200 and 512 frames wanted, 200 are taken.
        int64_t chunk = std::min({frames - mixOffset, length - playFrame, nextSyncAfter(playFrame) - playFrame});
        take(out + 2 * mixOffset, chunk);
        playFrame += chunk;
        mixOffset += chunk;
        // Re-armed after each advance; fireSyncs() disarms it, so syncs at a frame fire once per
        // arrival there.
        syncsArmed = true;
        fireSyncs();
    }
    // Always the full count, since take() and the end of the data fill gaps with silence.
    return frames;
}

int64_t AudioStream::take(int16_t* out, int64_t frames)
{
    // Prefetched frames go first; the decoder supplies the rest directly.
    int64_t fromAhead = std::min<int64_t>(frames, int64_t(ahead.size() - aheadFrom) / 2);
    if (fromAhead > 0) {
        std::memcpy(out, ahead.data() + aheadFrom, size_t(fromAhead) * 4);
        aheadFrom += size_t(fromAhead) * 2;
    }
    int64_t done = fromAhead;
    if (done < frames && !decoderFailed) {
        done += decoder->read(out + 2 * done, frames - done);
        // Data that ends before the stated length plays as silence, so the
        // length and the clock stay what they were.
        decoderFailed = done < frames;
    }
    if (done < frames)
        std::memset(out + 2 * done, 0, size_t(frames - done) * 4);
    return frames;
}

bool AudioStream::seekTo(int64_t frame)
{
    // The prefetched frames and interpolation state belong to the old position and are dropped
    // whether or not the seek succeeds.
    ahead.clear();
    aheadFrom = 0;
    phase = 0;
    previousFrame = nextFrame = {0, 0};
    if (decoder->seek(frame)) {
        playFrame = frame;
        decoderFailed = false;
        return true;
    }
    // The decoder's position is unknown now: put it back where playback stands.
    decoderFailed = !decoder->seek(playFrame);
    return false;
}

void AudioStream::fireSyncs()
{
    if (!syncsArmed)
        return;
    syncsArmed = false;
    // Collected first: a callback may add or remove syncs.
    std::array<uint32_t, 16> due{};
    size_t count = 0;
    // At most 16 syncs are collected per pass.
    for (const Sync& sync : syncs)
        if (sync.frame == playFrame && count < due.size())
            due[count++] = sync.id;
    for (size_t i = 0; i < count; ++i) {
        // Looked up again by id, since an earlier callback may have removed it; a copy is called,
        // so changes to syncs during the call do not touch it.
        auto found = std::find_if(syncs.begin(), syncs.end(), [&](const Sync& s) { return s.id == due[i]; });
        if (found != syncs.end()) {
            Sync sync = *found;
            sync.callback(sync.id, *this, sync.user);
        }
    }
}

void AudioStream::addSegment(int64_t start, bool advancing)
{
    Segment segment{mixOffset, start, advancing};
    int& count = building.count;
    if (count > 0 && (building.segments[size_t(count - 1)].offset == mixOffset || count == int(building.segments.size())))
        building.segments[size_t(count - 1)] = segment; // a stretch of no frames, or too many jumps in one mix
    else
        building.segments[size_t(count++)] = segment;
}

void AudioStream::holdClockAt(int64_t frame)
{
    // What was handed before no longer counts: playback goes on from frame.
    clearClock();
    // One advancing segment starting now, so the position counts forward from frame at once.
    ClockRecord hold;
    hold.when = Clock::now();
    hold.segments[0] = {0, frame, true};
    hold.count = 1;
    hold.valid = true;
    pushClock(hold);
}

void AudioStream::clearClock()
{
    // Every record becomes invalid, so positionBytes() falls back to playFrame.
    history.fill(ClockRecord{});
}

void AudioStream::pushClock(const ClockRecord& record)
{
    // Ring buffer: steps to the next slot and overwrites the oldest record.
    newestRecord = (newestRecord + 1) % history.size();
    history[newestRecord] = record;
}

int64_t AudioStream::nextSyncAfter(int64_t frame) const
{
    // The largest int64 when no sync lies ahead, so it never shortens a chunk.
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const Sync& sync : syncs)
        if (sync.frame > frame)
            next = std::min(next, sync.frame);
    return next;
}

void AudioStream::prefetch()
{
    // Half a second of frames: 22050 at 44100 Hz.
    const int64_t target = int64_t(streamRate) / AHEAD_SECONDS_DIVISOR;
    // One chunk per hold of the lock, so the audio thread never waits long.
    for (;;) {
        std::lock_guard guard(lock);
        if (!playing || decoderFailed)
            return;
        // Compacts once at least half the buffered samples have been consumed, so erasing stays
        // infrequent.
        if (aheadFrom > 0 && aheadFrom * 2 >= ahead.size()) {
            ahead.erase(ahead.begin(), ahead.begin() + std::ptrdiff_t(aheadFrom));
            aheadFrom = 0;
        }
        int64_t buffered = int64_t(ahead.size() - aheadFrom) / 2;
        // Never decodes past the stream's length; the decoder already sits just after the buffered
        // frames.
        int64_t remaining = length - playFrame - buffered;
        int64_t chunk = std::min({PREFETCH_CHUNK, target - buffered, remaining});
        if (chunk <= 0)
            return;
        size_t old = ahead.size();
        ahead.resize(old + size_t(chunk) * 2);
        int64_t got = decoder->read(ahead.data() + old, chunk);
        // Trimmed to what was decoded; a short read marks the decoder failed, so take() and
        // prefetch() stop reading from it.
        ahead.resize(old + size_t(got) * 2);
        if (got < chunk) {
            decoderFailed = true;
            return;
        }
    }
}

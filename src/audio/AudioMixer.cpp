// Mixing with a 32-bit accumulator, clamped once to 16 bits at the end.
#include "audio/AudioMixer.h"

#include "audio/AudioStream.h"

#include <algorithm>

// Two samples per stereo frame, sized ahead so mix() need not allocate on the audio thread; a
// negative count gives an empty buffer.
AudioMixer::AudioMixer(int expectedFrames)
    : accumulator(size_t(std::max(expectedFrames, 0)) * 2)
{
}

void AudioMixer::add(std::shared_ptr<AudioStream> stream)
{
    std::lock_guard guard(lock);
    // Duplicates are found by pointer identity.
    if (std::find(streams.begin(), streams.end(), stream) == streams.end())
        streams.push_back(std::move(stream));
}

void AudioMixer::remove(const AudioStream* stream)
{
    std::shared_ptr<AudioStream> removed; // released after the lock, never inside it
    {
        std::lock_guard guard(lock);
        auto found = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.get() == stream; });
        if (found == streams.end())
            return;
        // The reference is moved into removed, which outlives the guard, so the stream is released
        // outside the mixer's lock.
        removed = std::move(*found);
        streams.erase(found);
    }
}

void AudioMixer::clear()
{
    // Declared before the guard, so it is destroyed after the lock is released and the streams are
    // let go unlocked.
    std::vector<std::shared_ptr<AudioStream>> removed;
    std::lock_guard guard(lock);
    removed.swap(streams);
}

size_t AudioMixer::streamCount() const
{
    std::lock_guard guard(lock);
    return streams.size();
}

void AudioMixer::mix(int16_t* out, int frames, std::chrono::steady_clock::time_point when)
{
    std::lock_guard guard(lock);
    // Sums in 32 bits and clamps once, so streams can add past 16 bits without wrapping: 30000 +
    // 10000 becomes 32767.
    size_t samples = size_t(std::max(frames, 0)) * 2;
    if (accumulator.size() < samples)
        accumulator.resize(samples); // only when the output's buffer grew
    std::fill_n(accumulator.begin(), samples, 0);
    for (const auto& stream : streams)
        stream->mixInto(accumulator.data(), frames, when);
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::clamp(accumulator[i], -32768, 32767));
}

void AudioMixer::prefetch()
{
    std::vector<std::shared_ptr<AudioStream>> playing;
    {
        std::lock_guard guard(lock);
        // The list is copied under the lock and the decoding runs without it, so mix() is not kept
        // waiting.
        playing = streams;
    }
    for (const auto& stream : playing)
        stream->prefetch();
}

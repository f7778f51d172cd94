// Additive sine synthesis with linear attack and release ramps.
#include "audio/AudioSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Five milliseconds of ramp, 220.5 frames at 44100 Hz, so a note reaches full gain about 220
// frames after it starts and falls back to silence over the same span before it ends.
constexpr double RAMP_SECONDS = 0.005;
}

std::vector<int16_t> synthesizeNotes(const std::vector<ChordNote>& notes, double seconds, int rate)
{
    // Negative or zero lengths round to no frames and give an empty track.
    size_t frames = size_t(std::max(0.0, std::round(seconds * rate)));
    std::vector<float> mix(frames * 2, 0.0f);
    for (const ChordNote& note : notes) {
        int64_t first = std::max<int64_t>(0, std::llround(note.start * rate));
        // Each note is clipped to the track; a note lying wholly outside it gets last <= first and
        // adds nothing.
        int64_t last = std::min<int64_t>(int64_t(frames), std::llround((note.start + note.duration) * rate));
        // Constant-power pan: pan 0 gives about 0.707 of the gain on each side, and pan -1 gives
        // the full gain on the left and none on the right.
        double left = note.gain * std::sqrt(0.5 * (1.0 - note.pan));
        double right = note.gain * std::sqrt(0.5 * (1.0 + note.pan));
        double step = 2.0 * std::numbers::pi * note.frequency / rate;
        double ramp = RAMP_SECONDS * rate;
        for (int64_t i = first; i < last; ++i) {
            // The smallest of full level, the rise from the start and the fall to the end. With a
            // ramp of 220.5 frames, frame 110 sits near 0.5; a note shorter than two ramps never
            // reaches full gain.
            double envelope = std::min({1.0, (i - first) / ramp, (last - i) / ramp});
            // The phase counts from the note's own first frame, so every note starts at a zero
            // crossing.
            double value = std::sin(step * double(i - first)) * envelope;
            mix[size_t(2 * i)] += float(value * left);
            mix[size_t(2 * i + 1)] += float(value * right);
        }
    }
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

std::vector<int16_t> synthesizeTone(double frequency, double seconds, int rate, float gain)
{
    size_t frames = size_t(std::max(0.0, std::round(seconds * rate)));
    std::vector<int16_t> pcm(frames * 2);
    double step = 2.0 * std::numbers::pi * frequency / rate;
    for (size_t i = 0; i < frames; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = int16_t(std::lround(std::sin(step * double(i)) * gain * 32767.0));
    return pcm;
}

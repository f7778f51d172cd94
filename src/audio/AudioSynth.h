// Synthesises plain test and demo tones as interleaved 16-bit stereo PCM.
#pragma once

#include <cstdint>
#include <vector>

struct ChordNote {
    double frequency; // Hz
    double start;     // seconds from the track's start
    double duration;  // seconds
    float gain;       // peak amplitude, 0..1
    float pan;        // -1 left .. 1 right
};

// A stereo track of the given length holding every note: a sine with a
// short attack and release so that notes start and stop without clicks.
// The mix is clamped to 16 bits.
std::vector<int16_t> synthesizeNotes(const std::vector<ChordNote>& notes, double seconds, int rate);

// One steady sine on both channels for the whole length.
std::vector<int16_t> synthesizeTone(double frequency, double seconds, int rate, float gain = 0.5f);

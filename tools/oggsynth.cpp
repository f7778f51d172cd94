// Synthesises a chord track at a tempo and writes it as Ogg Vorbis or WAVE.
//   oggsynth <out.ogg|out.wav> [seconds=60] [bpm=120] [quality=0.4] [rate=44100]
// Each bar of four beats holds one chord of a four-chord progression, with a
// short tick on every beat so the tempo can be heard and checked.
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
double noteFrequency(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

bool parse(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 6) {
        std::fprintf(stderr, "usage: %s <out.ogg|out.wav> [seconds=60] [bpm=120] [quality=0.4] [rate=44100]\n", argv[0]);
        return 2;
    }
    std::string path = argv[1];
    double seconds = 60, bpm = 120, quality = 0.4, rate = 44100;
    double* values[] = {&seconds, &bpm, &quality, &rate};
    for (int i = 2; i < argc; ++i) {
        if (!parse(argv[i], *values[i - 2])) {
            std::fprintf(stderr, "not a number: %s\n", argv[i]);
            return 2;
        }
    }
    if (seconds <= 0 || seconds > 3600 || bpm <= 0 || bpm > 1000 || quality < -0.1 || quality > 1.0 || rate < 8000 ||
        rate > 192000) {
        std::fprintf(stderr, "out of range: seconds (0, 3600], bpm (0, 1000], quality [-0.1, 1], rate [8000, 192000]\n");
        return 2;
    }

    // A minor, F major, C major, G major: semitones from A4 for root, third, fifth.
    const int chords[4][3] = {{-12, -9, -5}, {-16, -12, -9}, {-21, -17, -14}, {-14, -10, -7}};
    double beat = 60.0 / bpm;
    std::vector<ChordNote> notes;
    for (int index = 0; index * beat < seconds; ++index) {
        double start = index * beat;
        if (index % 4 == 0) {
            const int* chord = chords[(index / 4) % 4];
            for (int n = 0; n < 3; ++n)
                notes.push_back({noteFrequency(chord[n]), start, beat * 4, 0.16f, (n - 1) * 0.5f});
            notes.push_back({noteFrequency(chord[0] - 12), start, beat * 4, 0.2f, 0.0f});
        }
        notes.push_back({index % 4 == 0 ? 1760.0 : 1320.0, start, 0.03, 0.25f, 0.0f});
    }
    int sampleRate = int(rate);
    std::vector<int16_t> pcm = synthesizeNotes(notes, seconds, sampleRate);
    bool wave = path.size() >= 4 && path.compare(path.size() - 4, 4, ".wav") == 0;
    std::vector<uint8_t> bytes = wave ? encodeWave(pcm, 2, sampleRate) : encodeOggVorbis(pcm, 2, sampleRate, float(quality));
    if (bytes.empty()) {
        std::fprintf(stderr, "the encoder refused these settings\n");
        return 1;
    }
    if (!writeBytes(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %.3f s, %zu frames at %d Hz, %.1f bpm, %zu bytes\n", path.c_str(), seconds, pcm.size() / 2, sampleRate, bpm,
                bytes.size());
    return 0;
}

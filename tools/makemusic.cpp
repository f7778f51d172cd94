// Composes and synthesises the demo's music and writes it as Ogg Vorbis: a
// winter tune in D minor at 120 beats per minute, 320 beats long, with a pad,
// a music-box melody, bells, bass and a soft beat.
#include "audio/AudioEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int RATE = 44100;
constexpr double BPM = 120.0;
constexpr double BEAT = 60.0 / BPM;
constexpr int BEATS = 320;
constexpr double TAIL_SECONDS = 3.0;
constexpr double PI = 3.14159265358979323846;

double midiFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

class Track {
public:
    explicit Track(double seconds) : left(static_cast<size_t>(seconds * RATE)), right(left.size()) {}

    // Adds a mono voice at time t (seconds) with a pan from -1 to 1.
    template <class Voice>
    void add(double t, double seconds, float gain, float pan, Voice voice)
    {
        size_t first = static_cast<size_t>(t * RATE);
        size_t count = static_cast<size_t>(seconds * RATE);
        float l = gain * std::sqrt(0.5f * (1.0f - pan));
        float r = gain * std::sqrt(0.5f * (1.0f + pan));
        for (size_t i = 0; i < count && first + i < left.size(); ++i) {
            float sample = voice(static_cast<double>(i) / RATE);
            left[first + i] += l * sample;
            right[first + i] += r * sample;
        }
    }

    // A ping-pong echo a dotted eighth apart, for space.
    void echo(double delaySeconds, float feedback, float mix)
    {
        size_t delay = static_cast<size_t>(delaySeconds * RATE);
        std::vector<float> l(left.size()), r(right.size());
        for (size_t i = delay; i < left.size(); ++i) {
            l[i] = right[i - delay] * mix + r[i - delay] * feedback;
            r[i] = left[i - delay] * mix + l[i - delay] * feedback;
        }
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] += l[i];
            right[i] += r[i];
        }
    }

    std::vector<int16_t> toPCM() const
    {
        float peak = 1e-6f;
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        float scale = 0.89f / peak; // -1 dB
        std::vector<int16_t> pcm(left.size() * 2);
        for (size_t i = 0; i < left.size(); ++i) {
            pcm[2 * i] = static_cast<int16_t>(std::lround(left[i] * scale * 32767.0f));
            pcm[2 * i + 1] = static_cast<int16_t>(std::lround(right[i] * scale * 32767.0f));
        }
        return pcm;
    }

private:
    std::vector<float> left;
    std::vector<float> right;
};

float envelope(double t, double attack, double length, double release)
{
    if (t < attack)
        return static_cast<float>(t / attack);
    if (t > length)
        return static_cast<float>(std::max(0.0, 1.0 - (t - length) / release));
    return 1.0f;
}

// A soft pad: a few harmonics of two slightly detuned oscillators.
auto pad(double frequency, double length)
{
    return [frequency, length](double t) {
        double sum = 0.0;
        for (int n = 1; n <= 5; ++n)
            sum += (std::sin(2 * PI * frequency * n * t) + std::sin(2 * PI * frequency * 1.003 * n * t + n)) / (n * n);
        return static_cast<float>(sum * 0.5) * envelope(t, 1.2, length, 1.5);
    };
}

// A music box: inharmonic partials that ring out.
auto musicBox(double frequency)
{
    return [frequency](double t) {
        double body = std::sin(2 * PI * frequency * t) * std::exp(-t * 2.5) +
                      0.35 * std::sin(2 * PI * frequency * 2.76 * t) * std::exp(-t * 5.0) +
                      0.15 * std::sin(2 * PI * frequency * 5.4 * t) * std::exp(-t * 9.0);
        return static_cast<float>(body) * std::min(1.0f, static_cast<float>(t * 400.0));
    };
}

// A deep bell for the start of each phrase.
auto bell(double frequency)
{
    return [frequency](double t) {
        double body = std::sin(2 * PI * frequency * t) * std::exp(-t * 0.8) +
                      0.5 * std::sin(2 * PI * frequency * 2.0 * t) * std::exp(-t * 1.2) +
                      0.3 * std::sin(2 * PI * frequency * 3.01 * t) * std::exp(-t * 1.9) +
                      0.2 * std::sin(2 * PI * frequency * 4.17 * t) * std::exp(-t * 3.0);
        return static_cast<float>(body) * std::min(1.0f, static_cast<float>(t * 300.0));
    };
}

auto bass(double frequency, double length)
{
    return [frequency, length](double t) {
        double body = std::sin(2 * PI * frequency * t) + 0.3 * std::sin(4 * PI * frequency * t);
        return static_cast<float>(body * std::exp(-t * 1.5)) * envelope(t, 0.005, length, 0.08);
    };
}

auto kick()
{
    return [](double t) {
        double phase = 2 * PI * (45.0 * t + 75.0 * (1.0 - std::exp(-t * 30.0)) / 30.0);
        return static_cast<float>(std::sin(phase) * std::exp(-t * 9.0));
    };
}

// Noise through a difference filter: a short, bright tick.
auto hat(uint32_t seed)
{
    return [state = seed, previous = 0.0f](double t) mutable {
        state = state * 1664525u + 1013904223u;
        float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        float bright = noise - previous;
        previous = noise;
        return bright * static_cast<float>(std::exp(-t * 60.0));
    };
}

// D minor: Dm, Bb, F, C, then Gm, Bb, Dm, A; roots as MIDI notes.
struct Chord {
    int root;
    int third;
    int fifth;
};
const Chord PROGRESSION[8] = {{50, 53, 57}, {46, 50, 53}, {53, 57, 60}, {48, 52, 55},
                              {43, 46, 50}, {46, 50, 53}, {50, 53, 57}, {45, 49, 52}};

// Arpeggio patterns over a chord, one note per half beat (-1 rests).
const int PATTERN[2][8] = {{0, 1, 2, 3, 2, 1, 0, -1}, {2, 3, 4, 3, 2, 1, 2, -1}};

int chordTone(const Chord& chord, int step)
{
    const int tones[5] = {chord.root + 12, chord.third + 12, chord.fifth + 12, chord.root + 24, chord.third + 24};
    return tones[step];
}

void compose(Track& track)
{
    const int barsPerChord = 2;
    const int bars = BEATS / 4;
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& chord = PROGRESSION[(bar / barsPerChord) % 8];
        double barStart = bar * 4 * BEAT;
        bool intro = bar < 8;
        bool breakdown = bar >= 48 && bar < 56;
        bool outro = bar >= 76;

        if (bar % barsPerChord == 0) {
            double length = barsPerChord * 4 * BEAT;
            for (int note : {chord.root, chord.third, chord.fifth})
                track.add(barStart, length + 1.5, 0.05f, 0.0f, pad(midiFrequency(note), length));
        }
        if (bar % 8 == 0)
            track.add(barStart, 6.0, 0.16f, 0.0f, bell(midiFrequency(chord.root + 12)));

        if (!intro || bar >= 4) {
            const int* pattern = PATTERN[(bar / 4) % 2];
            for (int step = 0; step < 8; ++step) {
                if (pattern[step] < 0 || (outro && step > 3))
                    continue;
                float pan = (step % 2 == 0) ? -0.35f : 0.35f;
                track.add(barStart + step * BEAT / 2, 2.5, 0.11f, pan, musicBox(midiFrequency(chordTone(chord, pattern[step]) + 12)));
            }
        }
        if (bar >= 8 && !breakdown && !outro) {
            for (int beatInBar = 0; beatInBar < 4; ++beatInBar) {
                double t = barStart + beatInBar * BEAT;
                int note = beatInBar == 3 ? chord.fifth - 12 : chord.root - 12;
                track.add(t, BEAT, 0.22f, 0.0f, bass(midiFrequency(note), BEAT * 0.9));
            }
        }
        if (bar >= 16 && !breakdown && !outro) {
            for (int beatInBar = 0; beatInBar < 4; ++beatInBar) {
                double t = barStart + beatInBar * BEAT;
                track.add(t, 0.5, 0.35f, 0.0f, kick());
                track.add(t + BEAT / 2, 0.1, 0.05f, 0.4f, hat(static_cast<uint32_t>(bar * 4 + beatInBar + 1)));
            }
        }
    }
    // The last chord rings out.
    double end = BEATS * BEAT;
    for (int note : {50, 53, 57, 62})
        track.add(end, TAIL_SECONDS, 0.06f, 0.0f, pad(midiFrequency(note), 0.5));
    track.add(end, TAIL_SECONDS, 0.16f, 0.0f, bell(midiFrequency(62)));
}
}

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "Usage: %s OUTPUT.ogg\nComposes the demo's music (120 bpm, %d beats) and encodes it.\n", argv[0], BEATS);
        return argc == 2 ? 0 : 2;
    }
    Track track(BEATS * BEAT + TAIL_SECONDS);
    compose(track);
    track.echo(BEAT * 0.75, 0.3f, 0.25f);
    std::vector<uint8_t> ogg = encodeOggVorbis(track.toPCM(), 2, RATE, 0.3f);
    if (ogg.empty() || !writeBytes(argv[1], ogg)) {
        std::fprintf(stderr, "Unable to encode or write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

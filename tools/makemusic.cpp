// Plays the demo's score into Ogg Vorbis: a piano melody, a string pad,
// celesta arpeggios, bass, bells, sleigh bells and a soft beat, through a
// hall reverb, brought to a steady loudness under a peak limiter.
//   makemusic SCORE OUT.ogg [--wav OUT.wav] [--report]
#include "audio/AudioEncoder.h"
#include "score/Score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {
constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
// Loudness of the whole piece (RMS of both channels) and the limiter's
// ceiling, low enough that the encoder's overshoot stays clear of clipping.
constexpr double TARGET_RMS_DB = -17.0;
constexpr double CEILING_DB = -1.5;
constexpr float VORBIS_QUALITY = 0.4f;

double midiFrequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

double decibels(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-9));
}

// A small deterministic generator for noise and humanising.
class Random {
public:
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    // Uniform in [-1, 1).
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state;
};

// The layers that the report measures separately.
enum Layer { PIANO, PAD, CELESTA, BASS, BELLS, SLEIGH, DRUMS, EFFECTS, LAYER_COUNT };
const char* const LAYER_NAMES[LAYER_COUNT] = {"piano", "pad", "celesta", "bass", "bells", "sleigh", "drums", "effects"};

// The dry stereo mix and the reverb's send, with the energy every layer put in.
class Mix {
public:
    static constexpr size_t TAIL_FADE = 256;

    Mix(size_t frames, const score::Score& piece)
        : left(frames), right(frames), sendLeft(frames), sendRight(frames), piece(piece),
          energy(piece.sections.size() + 1)
    {
    }

    size_t frames() const { return left.size(); }
    size_t frameAt(double seconds) const { return static_cast<size_t>(std::llround(std::max(0.0, seconds) * RATE)); }

    // Adds a voice rendered into two channels at first, with a constant
    // gain per channel and a reverb send.
    void add(Layer layer, size_t first, const std::vector<float>& voiceLeft, const std::vector<float>& voiceRight,
             float gainLeft, float gainRight, float send)
    {
        if (first >= frames())
            return;
        const size_t count = std::min(voiceLeft.size(), frames() - first);
        float* outLeft = left.data() + first;
        float* outRight = right.data() + first;
        float* outSendLeft = sendLeft.data() + first;
        float* outSendRight = sendRight.data() + first;
        const float* inLeft = voiceLeft.data();
        const float* inRight = voiceRight.data();
        // The last few milliseconds of every voice fade out, so that cutting
        // a long decay never clicks.
        const size_t fadeFrom = count > TAIL_FADE ? count - TAIL_FADE : 0;
        double sum = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const float fade = i < fadeFrom ? 1.0f : static_cast<float>(count - i) / static_cast<float>(TAIL_FADE + 1);
            const float l = inLeft[i] * gainLeft * fade;
            const float r = inRight[i] * gainRight * fade;
            outLeft[i] += l;
            outRight[i] += r;
            outSendLeft[i] += l * send;
            outSendRight[i] += r * send;
            sum += static_cast<double>(l) * l + static_cast<double>(r) * r;
        }
        energy[sectionIndex(first)][layer] += sum;
    }

    size_t sectionIndex(size_t frame) const
    {
        const double beat = static_cast<double>(frame) / RATE / piece.secondsPerBeat();
        for (size_t i = 0; i < piece.sections.size(); ++i)
            if (beat < piece.sections[i].beat + piece.sections[i].length)
                return i;
        return piece.sections.size();
    }

    std::vector<float> left, right, sendLeft, sendRight;
    const score::Score& piece;
    // Per section (the tail last) and layer: the sum of squared samples.
    std::vector<std::array<double, LAYER_COUNT>> energy;
};

// Equal-power pan: -1 left ... 1 right.
void panGains(float pan, float gain, float& left, float& right)
{
    const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * PI / 4.0;
    left = gain * static_cast<float>(std::cos(angle)) * 1.41421356f;
    right = gain * static_cast<float>(std::sin(angle)) * 1.41421356f;
}

// One sine partial with two exponential decays (a fast first drop and a slow
// ring), added into out. A complex rotation per sample keeps it cheap.
struct Partial {
    double frequency;
    double amplitude;
    double fastWeight;
    double fastSeconds;
    double slowSeconds;
    double phase;
};

void addPartial(float* out, size_t count, const Partial& p)
{
    if (p.frequency <= 0.0 || p.frequency >= RATE * 0.45)
        return;
    const double step = 2.0 * PI * p.frequency / RATE;
    const double cosStep = std::cos(step), sinStep = std::sin(step);
    double re = std::cos(p.phase), im = std::sin(p.phase);
    const double fastFactor = std::exp(-1.0 / (p.fastSeconds * RATE));
    const double slowFactor = std::exp(-1.0 / (p.slowSeconds * RATE));
    double fast = p.amplitude * p.fastWeight;
    double slow = p.amplitude * (1.0 - p.fastWeight);
    for (size_t i = 0; i < count; ++i) {
        out[i] += static_cast<float>(im * (fast + slow));
        const double nextRe = re * cosStep - im * sinStep;
        im = re * sinStep + im * cosStep;
        re = nextRe;
        fast *= fastFactor;
        slow *= slowFactor;
        // Past -60 dB the partial is lost under the rest of the mix.
        if (((i & 1023) == 0) && fast + slow < 1e-3 * p.amplitude)
            break;
    }
}

// Two strings of one note: the same partial slightly apart in pitch, with
// the same decay, into two buffers.
void addPartialPair(float* outA, float* outB, size_t count, const Partial& a, double frequencyB, double phaseB)
{
    if (a.frequency <= 0.0 || std::max(a.frequency, frequencyB) >= RATE * 0.45)
        return;
    const double stepA = 2.0 * PI * a.frequency / RATE, stepB = 2.0 * PI * frequencyB / RATE;
    const double cosA = std::cos(stepA), sinA = std::sin(stepA), cosB = std::cos(stepB), sinB = std::sin(stepB);
    double reA = std::cos(a.phase), imA = std::sin(a.phase), reB = std::cos(phaseB), imB = std::sin(phaseB);
    const double fastFactor = std::exp(-1.0 / (a.fastSeconds * RATE));
    const double slowFactor = std::exp(-1.0 / (a.slowSeconds * RATE));
    double fast = a.amplitude * a.fastWeight;
    double slow = a.amplitude * (1.0 - a.fastWeight);
    for (size_t i = 0; i < count; ++i) {
        const double level = fast + slow;
        outA[i] += static_cast<float>(imA * level);
        outB[i] += static_cast<float>(imB * level);
        const double nextA = reA * cosA - imA * sinA;
        imA = reA * sinA + imA * cosA;
        reA = nextA;
        const double nextB = reB * cosB - imB * sinB;
        imB = reB * sinB + imB * cosB;
        reB = nextB;
        fast *= fastFactor;
        slow *= slowFactor;
        if (((i & 1023) == 0) && level < 1e-3 * a.amplitude)
            break;
    }
}

// Samples until an exponential decay of the given time constant falls 60 dB.
size_t ringFrames(double seconds)
{
    return static_cast<size_t>(seconds * 6.9 * RATE);
}

// A short linear fade-in against clicks, and a damper from hold on.
void shape(std::vector<float>& samples, double attackSeconds, double holdSeconds, double releaseSeconds)
{
    const size_t attack = std::max<size_t>(1, static_cast<size_t>(attackSeconds * RATE));
    const size_t hold = static_cast<size_t>(holdSeconds * RATE);
    const double releaseFactor = std::exp(-1.0 / (releaseSeconds * RATE));
    float* data = samples.data();
    for (size_t i = 0; i < std::min(attack, samples.size()); ++i)
        data[i] *= static_cast<float>(i) / static_cast<float>(attack);
    double gain = 1.0;
    for (size_t i = hold; i < samples.size(); ++i) {
        data[i] *= static_cast<float>(gain);
        gain *= releaseFactor;
    }
}

// Piano: stiff strings (slightly sharp upper partials) struck near one end,
// two strings to a note, a little apart so that they beat, a damper when the key
// is let go. The two strings lean to either side for width.
void piano(Mix& mix, double startSeconds, double holdSeconds, int midi, float velocity, float gain)
{
    const double f0 = midiFrequency(midi);
    const double stiffness = 0.0003 * std::pow(2.0, (midi - 60) / 18.0);
    const double ringSeconds = 5.0 * std::pow(261.6 / f0, 0.6);
    const double damperSeconds = 0.11;
    const size_t count = std::min(static_cast<size_t>((holdSeconds + damperSeconds * 8.0) * RATE), ringFrames(ringSeconds));
    std::vector<float> stringA(count), stringB(count);
    const double brightness = 0.3 + 0.55 * velocity;
    const double detune = 0.0006; // about a cent
    for (int n = 1; n <= 18; ++n) {
        const double frequency = n * f0 * std::sqrt(1.0 + stiffness * n * n);
        if (frequency > 9000.0)
            break;
        // The hammer at an eighth of the string mutes partials near 8 and 16.
        const double strike = 0.3 + 0.7 * std::fabs(std::sin(PI * n * 0.123));
        const double amplitude = std::pow(n, -1.15) * std::exp(-(n - 1) * (1.0 - brightness) * 0.45) * strike;
        const double fast = 0.3 / (1.0 + 0.3 * (n - 1));
        const double slow = ringSeconds / (1.0 + 0.45 * (n - 1));
        const double fastWeight = std::min(0.85, 0.45 + 0.04 * n);
        addPartialPair(stringA.data(), stringB.data(), count,
                       {frequency * (1.0 - detune / n), amplitude, fastWeight, fast, slow, 0.0},
                       frequency * (1.0 + detune / n), 0.4 * n);
    }
    // The felt's knock: a few milliseconds of dull noise.
    Random noise(static_cast<uint32_t>(midi * 7919 + static_cast<int>(startSeconds * 1000)));
    const size_t knock = std::min(count, static_cast<size_t>(0.012 * RATE));
    float low = 0.0f;
    for (size_t i = 0; i < knock; ++i) {
        low += 0.15f * (noise.next() - low);
        const float k = low * 0.35f * velocity * (1.0f - static_cast<float>(i) / knock);
        stringA[i] += k;
        stringB[i] += k;
    }
    shape(stringA, 0.0015, holdSeconds, damperSeconds);
    shape(stringB, 0.0015, holdSeconds, damperSeconds);
    // Low notes a little left, high notes a little right, as a pianist hears them.
    const float pan = std::clamp((midi - 70) / 30.0f, -0.5f, 0.5f);
    float gainLeft, gainRight;
    panGains(pan, gain * velocity * 0.5f, gainLeft, gainRight);
    std::vector<float> left(count), right(count);
    for (size_t i = 0; i < count; ++i) {
        left[i] = 0.7f * stringA[i] + 0.3f * stringB[i];
        right[i] = 0.3f * stringA[i] + 0.7f * stringB[i];
    }
    mix.add(PIANO, mix.frameAt(startSeconds), left, right, gainLeft, gainRight, 0.28f);
}

// A struck bell or bar from a list of (ratio, amplitude, seconds) partials.
struct Mode {
    double ratio;
    double amplitude;
    double seconds;
};

void struck(Mix& mix, Layer layer, double startSeconds, double f0, const std::vector<Mode>& modes, float gain,
            float pan, float send, double attackSeconds)
{
    double longest = 0.0;
    for (const Mode& mode : modes)
        longest = std::max(longest, mode.seconds);
    const size_t count = ringFrames(longest);
    std::vector<float> samples(count);
    for (size_t m = 0; m < modes.size(); ++m)
        addPartial(samples.data(), count,
                   {f0 * modes[m].ratio, modes[m].amplitude, 0.0, 1.0, modes[m].seconds, 0.7 * static_cast<double>(m)});
    shape(samples, attackSeconds, 1e9, 1.0);
    float gainLeft, gainRight;
    panGains(pan, gain, gainLeft, gainRight);
    mix.add(layer, mix.frameAt(startSeconds), samples, samples, gainLeft, gainRight, send);
}

void celesta(Mix& mix, double startSeconds, int midi, float gain, float pan)
{
    static const std::vector<Mode> MODES = {{1.0, 1.0, 0.6}, {2.0, 0.18, 0.3}, {3.0, 0.06, 0.18}, {4.17, 0.035, 0.08}};
    struck(mix, CELESTA, startSeconds, midiFrequency(midi), MODES, gain, pan, 0.5f, 0.001);
}

// A church bell: hum an octave down, the prime, a minor third, a fifth and the nominal.
void bell(Mix& mix, double startSeconds, int midi, float gain)
{
    static const std::vector<Mode> MODES = {{0.5, 0.45, 4.5},  {1.0, 1.0, 3.2},  {1.19, 0.32, 2.2}, {1.5, 0.22, 1.7},
                                            {2.0, 0.42, 1.5},  {2.51, 0.12, 0.9}, {3.02, 0.08, 0.6}, {4.07, 0.05, 0.35}};
    struck(mix, BELLS, startSeconds, midiFrequency(midi), MODES, gain, 0.0f, 0.55f, 0.003);
}

// A round bass: few partials, a soft attack, let go at the note's end.
void bass(Mix& mix, double startSeconds, double holdSeconds, int midi, float gain)
{
    const double f0 = midiFrequency(midi);
    const size_t count = static_cast<size_t>((holdSeconds + 0.5) * RATE);
    std::vector<float> samples(count);
    const double amplitudes[4] = {1.0, 0.4, 0.14, 0.05};
    for (int n = 1; n <= 4; ++n)
        addPartial(samples.data(), count, {f0 * n, amplitudes[n - 1], 0.3, 0.25, 2.2 / n, 0.0});
    shape(samples, 0.008, holdSeconds, 0.06);
    mix.add(BASS, mix.frameAt(startSeconds), samples, samples, gain, gain, 0.06f);
}

// A wave table of one period of a soft, string-like tone.
class PadTable {
public:
    static constexpr size_t SIZE = 4096;
    PadTable() : table(SIZE + 1)
    {
        for (int n = 1; n <= 24; ++n) {
            const double amplitude = (1.0 / n) / (1.0 + (n / 5.0) * (n / 5.0));
            for (size_t i = 0; i <= SIZE; ++i)
                table[i] += static_cast<float>(amplitude * std::sin(2.0 * PI * n * i / SIZE + 0.9 * n));
        }
    }
    const float* data() const { return table.data(); }

private:
    std::vector<float> table;
};

// One pad chord: every note as three detuned copies of the table, spread
// across the stereo field, the chord swelling in, following the section's
// level and fading after it.
void padChord(Mix& mix, const PadTable& table, double startSeconds, double holdSeconds, const std::vector<int>& notes,
              float fromGain, float toGain)
{
    const double attack = 0.9, release = 0.8;
    const size_t count = static_cast<size_t>((holdSeconds + release * 3.5) * RATE);
    std::vector<float> left(count), right(count);
    const double cents[3] = {-7.0, 0.0, 7.0};
    const float lefts[3] = {0.85f, 0.5f, 0.15f};
    const float* wave = table.data();
    float* outLeft = left.data();
    float* outRight = right.data();
    for (int midi : notes)
        for (int copy = 0; copy < 3; ++copy) {
            const double increment = midiFrequency(midi) * std::pow(2.0, cents[copy] / 1200.0) * PadTable::SIZE / RATE;
            double phase = PadTable::SIZE * (0.31 * copy + 0.07 * (midi % 5));
            phase -= std::floor(phase / PadTable::SIZE) * PadTable::SIZE;
            const float toLeft = lefts[copy], toRight = 1.0f - lefts[copy];
            for (size_t i = 0; i < count; ++i) {
                const size_t index = static_cast<size_t>(phase);
                const float fraction = static_cast<float>(phase - static_cast<double>(index));
                const float sample = wave[index] + fraction * (wave[index + 1] - wave[index]);
                outLeft[i] += sample * toLeft;
                outRight[i] += sample * toRight;
                phase += increment;
                if (phase >= PadTable::SIZE)
                    phase -= PadTable::SIZE;
            }
        }
    const size_t swell = static_cast<size_t>(attack * RATE);
    const size_t hold = static_cast<size_t>(holdSeconds * RATE);
    const double releaseFactor = std::exp(-1.0 / (release * RATE));
    double fade = 1.0;
    for (size_t i = 0; i < count; ++i) {
        const double u = i < swell ? static_cast<double>(i) / static_cast<double>(swell) : 1.0;
        const double level = fromGain + (toGain - fromGain) * std::min(1.0, static_cast<double>(i) / std::max<double>(hold, 1.0));
        if (i >= hold)
            fade *= releaseFactor;
        const float g = static_cast<float>(u * u * (3.0 - 2.0 * u) * level * fade);
        outLeft[i] *= g;
        outRight[i] *= g;
    }
    mix.add(PAD, mix.frameAt(startSeconds), left, right, 1.0f, 1.0f, 0.45f);
}

// Noise through a state-variable band pass, for the snare and the riser.
class BandPass {
public:
    float process(float input, double cutoff, double damping)
    {
        const double f = 2.0 * std::sin(PI * std::min(cutoff, RATE * 0.2) / RATE);
        low += f * band;
        const double high = input - low - damping * band;
        band += f * high;
        return static_cast<float>(band);
    }

private:
    double low = 0.0, band = 0.0;
};

void sleighBells(Mix& mix, double startSeconds, float gain, uint32_t seed)
{
    Random random(seed);
    const size_t count = static_cast<size_t>(0.35 * RATE);
    std::vector<float> left(count), right(count);
    // Three or four little bells shaken together, a few milliseconds apart.
    for (int jingle = 0; jingle < 4; ++jingle) {
        const size_t offset = static_cast<size_t>((0.004 + 0.006 * (random.next() + 1.0f)) * jingle * RATE);
        if (offset >= count)
            continue;
        const double base = 4200.0 + 900.0 * random.next();
        const double ratios[3] = {1.0, 1.43, 2.07};
        std::vector<float>& side = jingle % 2 ? right : left;
        for (double ratio : ratios)
            addPartial(side.data() + offset, count - offset,
                       {base * ratio, 0.16 / ratio, 0.0, 1.0, 0.05 + 0.02 * random.next(), 2.0 * random.next()});
    }
    // The rattle: bright noise, quickly gone.
    float previous = 0.0f;
    for (size_t i = 0; i < static_cast<size_t>(0.06 * RATE); ++i) {
        const float white = random.next();
        const float bright = (white - previous) * 0.5f;
        previous = white;
        const float envelope = std::exp(-static_cast<float>(i) / (0.018f * RATE));
        left[i] += bright * envelope * 0.25f;
        right[i] += bright * envelope * 0.25f * (i % 3 ? 1.0f : -1.0f);
    }
    shape(left, 0.0008, 1e9, 1.0);
    shape(right, 0.0008, 1e9, 1.0);
    mix.add(SLEIGH, mix.frameAt(startSeconds), left, right, gain, gain, 0.25f);
}

void kick(Mix& mix, double startSeconds, float gain)
{
    const size_t count = static_cast<size_t>(0.6 * RATE);
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double phase = 2.0 * PI * (46.0 * t + 60.0 * (1.0 - std::exp(-t * 28.0)) / 28.0);
        samples[i] = static_cast<float>(std::sin(phase) * std::exp(-t * 7.5));
    }
    shape(samples, 0.002, 1e9, 1.0);
    mix.add(DRUMS, mix.frameAt(startSeconds), samples, samples, gain, gain, 0.05f);
}

// A soft brush: band-passed noise with a little tone under it.
void snare(Mix& mix, double startSeconds, float gain, uint32_t seed)
{
    Random random(seed);
    BandPass filterLeft, filterRight;
    const size_t count = static_cast<size_t>(0.5 * RATE);
    std::vector<float> left(count), right(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const float envelope = static_cast<float>(std::exp(-t / 0.09));
        const float tone = static_cast<float>(std::sin(2.0 * PI * 190.0 * t) * std::exp(-t / 0.04) * 0.5);
        left[i] = filterLeft.process(random.next(), 2400.0, 0.9) * envelope + tone;
        right[i] = filterRight.process(random.next(), 2400.0, 0.9) * envelope + tone;
    }
    shape(left, 0.001, 1e9, 1.0);
    shape(right, 0.001, 1e9, 1.0);
    mix.add(DRUMS, mix.frameAt(startSeconds), left, right, gain, gain, 0.3f);
}

void cymbal(Mix& mix, double startSeconds, float gain, uint32_t seed)
{
    Random random(seed);
    const size_t count = static_cast<size_t>(4.0 * RATE);
    std::vector<float> left(count), right(count);
    float previousLeft = 0.0f, previousRight = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const float envelope = static_cast<float>(std::exp(-static_cast<double>(i) / (1.1 * RATE)));
        const float l = random.next(), r = random.next();
        left[i] = (l - previousLeft) * 0.5f * envelope;
        right[i] = (r - previousRight) * 0.5f * envelope;
        previousLeft = l;
        previousRight = r;
    }
    for (double frequency : {3130.0, 4410.0, 5690.0, 7270.0}) {
        addPartial(left.data(), count, {frequency, 0.05, 0.0, 1.0, 0.8, 0.0});
        addPartial(right.data(), count, {frequency * 1.013, 0.05, 0.0, 1.0, 0.8, 1.0});
    }
    shape(left, 0.003, 1e9, 1.0);
    shape(right, 0.003, 1e9, 1.0);
    mix.add(EFFECTS, mix.frameAt(startSeconds), left, right, gain, gain, 0.5f);
}

// Noise whose band climbs from low to high while it grows, cut at its end.
void riser(Mix& mix, double startSeconds, double seconds, float gain, uint32_t seed)
{
    Random random(seed);
    BandPass filterLeft, filterRight;
    const size_t count = static_cast<size_t>(seconds * RATE);
    std::vector<float> left(count), right(count);
    for (size_t i = 0; i < count; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(count);
        const double cutoff = 250.0 * std::pow(5000.0 / 250.0, u);
        const float level = static_cast<float>(u * u);
        left[i] = filterLeft.process(random.next(), cutoff, 0.5) * level;
        right[i] = filterRight.process(random.next(), cutoff, 0.5) * level;
    }
    // A few milliseconds of fade at the end, against a click.
    const size_t fade = std::min(count, static_cast<size_t>(0.008 * RATE));
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        left[count - 1 - i] *= g;
        right[count - 1 - i] *= g;
    }
    mix.add(EFFECTS, mix.frameAt(startSeconds), left, right, gain, gain, 0.4f);
}

// Chord tones (pitch classes of the chord) between two MIDI notes, rising.
std::vector<int> chordTones(const score::Chord& chord, int lowest, int highest)
{
    std::vector<int> tones;
    for (int midi = lowest; midi <= highest; ++midi)
        for (int interval : chord.intervals)
            if ((midi - chord.root - interval) % 12 == 0) {
                tones.push_back(midi);
                break;
            }
    return tones;
}

// Four pad voices near the last voicing: each chord tone in the octave that
// moves least, the root doubled when the chord has three tones.
std::vector<int> voiceChord(const score::Chord& chord, const std::vector<int>& previous)
{
    std::vector<int> classes;
    for (int interval : chord.intervals)
        classes.push_back((chord.root + interval) % 12);
    if (classes.size() < 4)
        classes.push_back(chord.root);
    const int LOW = 52, HIGH = 74; // E3 ... D5: under the melody
    std::vector<int> best;
    double bestCost = 1e9;
    // Every choice of octave per voice in the range; few enough to try them all.
    std::vector<std::vector<int>> options;
    for (int pitchClass : classes) {
        std::vector<int> choices;
        for (int midi = LOW; midi <= HIGH; ++midi)
            if (midi % 12 == pitchClass)
                choices.push_back(midi);
        options.push_back(choices);
    }
    std::vector<size_t> pick(options.size(), 0);
    for (;;) {
        std::vector<int> voicing;
        for (size_t v = 0; v < options.size(); ++v)
            voicing.push_back(options[v][pick[v]]);
        std::sort(voicing.begin(), voicing.end());
        double cost = 0.0;
        for (size_t v = 0; v < voicing.size(); ++v) {
            cost += previous.empty() ? std::abs(voicing[v] - 62) : std::abs(voicing[v] - previous[v]);
            // No unisons, and no neighbouring voices a semitone apart (an
            // added ninth goes above the third, not against it).
            if (v > 0 && voicing[v] - voicing[v - 1] <= 1)
                cost += 24.0;
        }
        // Keep the voices within about an octave and a half.
        cost += std::max(0, voicing.back() - voicing.front() - 16) * 2.0;
        if (cost < bestCost) {
            bestCost = cost;
            best = voicing;
        }
        size_t v = 0;
        while (v < pick.size() && ++pick[v] == options[v].size())
            pick[v++] = 0;
        if (v == pick.size())
            break;
    }
    return best;
}

int bassNote(int pitchClass)
{
    // D2 (38) ... C#3 (49).
    return 38 + ((pitchClass - 2) % 12 + 12) % 12;
}

class Arranger {
public:
    Arranger(const score::Score& piece, Mix& mix) : piece(piece), mix(mix) {}

    void play()
    {
        for (const score::Section& section : piece.sections) {
            melody(section);
            pad(section);
            for (const score::Chord& chord : section.chords) {
                bassLine(section, chord);
                arpeggio(section, chord);
            }
            rhythm(section);
        }
        for (const score::Event& stroke : piece.events)
            event(stroke);
    }

private:
    double at(double beat) const { return piece.seconds(beat); }

    const score::Chord& chordAt(double beat) const
    {
        const score::Section* section = piece.sectionAt(beat);
        if (!section)
            section = &piece.sections.back();
        for (const score::Chord& chord : section->chords)
            if (beat < chord.beat + chord.length)
                return chord;
        return section->chords.back();
    }

    // Downbeats a little stronger, quick notes a little lighter, and a touch of
    // variation so that repeated notes are not identical.
    float pianoVelocity(const score::Note& note, size_t index) const
    {
        const double inBar = std::fmod(note.beat, score::BEATS_PER_BAR);
        float velocity = 0.72f;
        if (inBar < 1e-9)
            velocity += 0.1f;
        else if (std::fabs(inBar - 2.0) < 1e-9)
            velocity += 0.04f;
        if (note.length < 1.0)
            velocity -= 0.08f;
        Random jitter(static_cast<uint32_t>(index + 1));
        velocity += 0.04f * jitter.next();
        return std::clamp(velocity, 0.3f, 1.0f);
    }

    void melody(const score::Section& section)
    {
        for (const score::Note& note : section.melody) {
            const float level = section.level("piano", note.beat);
            if (level <= 0.0f)
                continue;
            // A touch of pedal: each note rings half a beat past its written end.
            const double hold = at(note.length + 0.5);
            piano(mix, at(note.beat), hold, note.midi, pianoVelocity(note, noteIndex++), 0.7f * level);
        }
    }

    void pad(const score::Section& section)
    {
        if (!section.layer("pad"))
            return;
        for (const score::Chord& chord : section.chords) {
            voicing = voiceChord(chord, voicing);
            const float from = section.level("pad", chord.beat) * 0.045f;
            const float to = section.level("pad", chord.beat + chord.length) * 0.045f;
            // The pad holds slightly into the next chord, for a seamless change.
            padChord(mix, table, at(chord.beat), at(chord.length) + 0.1, voicing, from, to);
        }
    }

    void bassLine(const score::Section& section, const score::Chord& chord)
    {
        const score::Layer* layer = section.layer("bass");
        if (!layer)
            return;
        const int low = bassNote(chord.bass);
        const int fifth = bassNote((chord.root + 7) % 12);
        struct Stroke {
            double offset, length;
            int midi;
        };
        std::vector<Stroke> strokes;
        for (double bar = 0.0; bar < chord.length - 1e-9; bar += score::BEATS_PER_BAR) {
            const double barLength = std::min(score::BEATS_PER_BAR, chord.length - bar);
            if (layer->style == "whole") {
                strokes.push_back({0.0, chord.length, low});
                break;
            }
            if (layer->style == "half") {
                strokes.push_back({bar, std::min(2.0, barLength), low});
                if (barLength > 2.0)
                    strokes.push_back({bar + 2.0, barLength - 2.0, fifth});
            } else {
                strokes.push_back({bar, 1.5, low});
                strokes.push_back({bar + 1.5, 1.0, low});
                strokes.push_back({bar + 2.5, 1.0, fifth});
                strokes.push_back({bar + 3.5, 0.5, low + 12});
            }
        }
        for (const Stroke& stroke : strokes) {
            const double beat = chord.beat + stroke.offset;
            const float level = section.level("bass", beat);
            if (level > 0.0f)
                bass(mix, at(beat), at(stroke.length) * 0.92, stroke.midi, 0.11f * level);
        }
    }

    void arpeggio(const score::Section& section, const score::Chord& chord)
    {
        const score::Layer* layer = section.layer("celesta");
        if (!layer)
            return;
        const std::vector<int> tones = chordTones(chord, 79, 96); // G5 ... C7: above the melody
        if (tones.empty())
            return;
        // (offset in the bar, index into the chord's tones)
        static const std::vector<std::pair<double, int>> SPARSE[2] = {{{0.0, 0}, {1.5, 2}, {3.0, 1}},
                                                                      {{0.5, 1}, {2.0, 3}, {3.5, 2}}};
        static const std::vector<std::pair<double, int>> EIGHTHS[2] = {
            {{0.0, 0}, {0.5, 2}, {1.0, 1}, {1.5, 3}, {2.0, 2}, {2.5, 4}, {3.0, 3}, {3.5, 1}},
            {{0.0, 4}, {0.5, 2}, {1.0, 3}, {1.5, 1}, {2.0, 2}, {2.5, 0}, {3.0, 1}, {3.5, 3}}};
        for (double bar = 0.0; bar < chord.length - 1e-9; bar += score::BEATS_PER_BAR) {
            const int parity = static_cast<int>(std::llround((chord.beat + bar) / score::BEATS_PER_BAR)) % 2;
            const auto& pattern = layer->style == "sparse" ? SPARSE[parity] : EIGHTHS[parity];
            for (const auto& [offset, index] : pattern) {
                if (bar + offset >= chord.length - 1e-9)
                    continue;
                const double beat = chord.beat + bar + offset;
                const float level = section.level("celesta", beat);
                const bool onBeat = std::fabs(offset - std::floor(offset)) < 1e-9;
                const float pan = (index % 2 ? 0.45f : -0.45f);
                celesta(mix, at(beat), tones[static_cast<size_t>(index) % tones.size()],
                        (onBeat ? 0.11f : 0.085f) * level, pan);
            }
        }
    }

    void rhythm(const score::Section& section)
    {
        for (double beat = section.beat; beat < section.beat + section.length - 1e-9; beat += 0.5) {
            const double inBar = std::fmod(beat - section.beat, score::BEATS_PER_BAR);
            const uint32_t seed = static_cast<uint32_t>(std::llround(beat * 2.0)) + 1;
            if (const float level = section.level("sleigh", beat); level > 0.0f) {
                // The off-beats lead, as a sleigh's harness does.
                const bool offBeat = std::fabs(inBar - std::floor(inBar) - 0.5) < 1e-9;
                sleighBells(mix, at(beat), (offBeat ? 0.8f : 0.45f) * level, seed);
            }
            if (const float level = section.level("kick", beat);
                level > 0.0f && (std::fabs(inBar) < 1e-9 || std::fabs(inBar - 2.5) < 1e-9))
                kick(mix, at(beat), (inBar < 1e-9 ? 0.36f : 0.26f) * level);
            if (const float level = section.level("snare", beat); level > 0.0f && std::fabs(inBar - 2.0) < 1e-9)
                snare(mix, at(beat), 0.3f * level, seed * 31u);
        }
    }

    void event(const score::Event& stroke)
    {
        const uint32_t seed = static_cast<uint32_t>(stroke.line) * 977u;
        if (stroke.kind == "bell") {
            bell(mix, at(stroke.beat), stroke.midi, 0.16f * stroke.level);
        } else if (stroke.kind == "cymbal") {
            cymbal(mix, at(stroke.beat), 0.35f * stroke.level, seed);
        } else if (stroke.kind == "riser") {
            riser(mix, at(stroke.beat), at(stroke.end - stroke.beat), 0.4f * stroke.level, seed);
        } else if (stroke.kind == "gliss") {
            // Sixteenths up the chord of each moment.
            int previous = 0;
            for (double beat = stroke.beat; beat < stroke.end - 1e-9; beat += 0.25) {
                const std::vector<int> tones = chordTones(chordAt(beat), 74, 98);
                const auto next = std::upper_bound(tones.begin(), tones.end(), previous);
                if (next == tones.end())
                    break;
                previous = *next;
                const float rise = static_cast<float>((beat - stroke.beat) / (stroke.end - stroke.beat));
                celesta(mix, at(beat), previous, 0.09f * stroke.level * (0.6f + 0.4f * rise), -0.5f + rise);
            }
        }
    }

    const score::Score& piece;
    Mix& mix;
    PadTable table;
    std::vector<int> voicing;
    size_t noteIndex = 0;
};

// A hall: eight damped feedback combs and four all-passes per channel, the
// right channel's delays a little longer for width, after a short pre-delay.
// Each filter runs over the whole track in turn, which keeps the inner loops
// plain.
class Reverb {
public:
    // Replaces the two send channels by the reverb's output.
    static void process(std::vector<float>& left, std::vector<float>& right)
    {
        static const size_t COMBS[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const size_t ALLPASSES[4] = {556, 441, 341, 225};
        const size_t preDelay = static_cast<size_t>(0.022 * RATE);
        const size_t count = left.size();
        std::vector<float> input(count);
        for (size_t i = preDelay; i < count; ++i)
            input[i] = (left[i - preDelay] + right[i - preDelay]) * 0.5f * 0.045f;
        for (int side = 0; side < 2; ++side) {
            float* out = side == 0 ? left.data() : right.data();
            std::fill(out, out + count, 0.0f);
            for (size_t length : COMBS)
                comb(input.data(), out, count, length + static_cast<size_t>(side) * 23);
            for (size_t length : ALLPASSES)
                allPass(out, count, length + static_cast<size_t>(side) * 23);
        }
    }

private:
    // Adds the comb's output to out; its feedback is low-passed, as a hall's
    // air takes the highs.
    static void comb(const float* input, float* out, size_t count, size_t length)
    {
        std::vector<float> line(length);
        float* delay = line.data();
        size_t index = 0;
        float store = 0.0f;
        for (size_t i = 0; i < count; ++i) {
            const float output = delay[index];
            store = output * 0.75f + store * 0.25f;
            delay[index] = input[i] + store * 0.86f;
            if (++index == length)
                index = 0;
            out[i] += output;
        }
    }

    static void allPass(float* samples, size_t count, size_t length)
    {
        std::vector<float> line(length);
        float* delay = line.data();
        size_t index = 0;
        for (size_t i = 0; i < count; ++i) {
            const float delayed = delay[index];
            delay[index] = samples[i] + delayed * 0.5f;
            if (++index == length)
                index = 0;
            samples[i] = delayed - samples[i];
        }
    }
};

// Holds the peaks under the ceiling. The gain at a sample is the least that
// any sample within a couple of milliseconds needs, averaged over the same
// span so that it glides instead of jumping, and it recovers slowly.
double limit(std::vector<float>& left, std::vector<float>& right, float ceiling, size_t& reducedFrames)
{
    reducedFrames = 0;
    const size_t count = left.size();
    const size_t radius = static_cast<size_t>(0.002 * RATE);
    std::vector<float> needed(count);
    for (size_t i = 0; i < count; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        needed[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // The least need within radius of every sample: a window minimum kept
    // in a queue of rising values.
    std::vector<float> least(count);
    std::deque<size_t> window;
    for (size_t j = 0; j < count + radius; ++j) {
        if (j < count) {
            while (!window.empty() && needed[window.back()] >= needed[j])
                window.pop_back();
            window.push_back(j);
        }
        if (j >= radius) {
            const size_t i = j - radius;
            while (window.front() + radius < i)
                window.pop_front();
            least[i] = needed[window.front()];
        }
    }
    // Every value averaged here is at most the need of a peak within radius,
    // so the average still holds that peak under the ceiling.
    std::vector<double> sums(count + 1, 0.0);
    for (size_t i = 0; i < count; ++i)
        sums[i + 1] = sums[i] + least[i];
    const float recovery = static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * RATE)));
    float gain = 1.0f;
    float deepest = 1.0f;
    for (size_t i = 0; i < count; ++i) {
        const size_t from = i >= radius ? i - radius : 0;
        const size_t to = std::min(count, i + radius + 1);
        const float smooth = static_cast<float>((sums[to] - sums[from]) / static_cast<double>(to - from));
        gain = std::min(smooth, gain + (1.0f - gain) * recovery);
        left[i] *= gain;
        right[i] *= gain;
        deepest = std::min(deepest, gain);
        if (gain < 0.891f)
            ++reducedFrames;
    }
    return decibels(deepest);
}

std::vector<int16_t> toPCM(const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<int16_t> pcm(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        pcm[2 * i] = static_cast<int16_t>(std::clamp(std::lround(left[i] * 32767.0f), -32767L, 32767L));
        pcm[2 * i + 1] = static_cast<int16_t>(std::clamp(std::lround(right[i] * 32767.0f), -32767L, 32767L));
    }
    return pcm;
}

double rms(const float* left, const float* right, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    return count ? std::sqrt(sum / (2.0 * static_cast<double>(count))) : 0.0;
}

// Levels per section and per layer (the reverb's from the send channels,
// which hold its output by now), and where the mix's energy lies, for
// judging the balance without a listening room.
void report(const score::Score& piece, const Mix& mix, const std::vector<float>& left, const std::vector<float>& right,
            double masterGain)
{
    std::printf("%-10s %7s %7s %7s", "section", "beats", "rms", "peak");
    for (const char* name : LAYER_NAMES)
        std::printf(" %7s", name);
    std::printf(" %7s", "reverb");
    std::printf("   low<150 <600 <2.5k <8k  >8k (%% of energy)\n");
    for (size_t s = 0; s <= piece.sections.size(); ++s) {
        const bool tail = s == piece.sections.size();
        const double firstBeat = tail ? piece.length : piece.sections[s].beat;
        const size_t first = mix.frameAt(piece.seconds(firstBeat));
        const size_t last = tail ? left.size() : mix.frameAt(piece.seconds(firstBeat + piece.sections[s].length));
        const size_t count = last - first;
        double peak = 0.0;
        for (size_t i = first; i < last; ++i)
            peak = std::max({peak, static_cast<double>(std::fabs(left[i])), static_cast<double>(std::fabs(right[i]))});
        std::printf("%-10s %7.0f %7.1f %7.1f", tail ? "(tail)" : piece.sections[s].name.c_str(), firstBeat,
                    decibels(rms(left.data() + first, right.data() + first, count)), decibels(peak));
        for (int layer = 0; layer < LAYER_COUNT; ++layer) {
            const double energy = mix.energy[s][static_cast<size_t>(layer)] * masterGain * masterGain;
            std::printf(" %7.1f", energy > 0.0 ? decibels(std::sqrt(energy / (2.0 * count))) : -99.0);
        }
        std::printf(" %7.1f", decibels(masterGain * rms(mix.sendLeft.data() + first, mix.sendRight.data() + first, count)));
        // Energy per band from a cascade of one-pole low passes on the mid channel.
        const double edges[4] = {150.0, 600.0, 2500.0, 8000.0};
        double band[5] = {0, 0, 0, 0, 0};
        double state[4] = {0, 0, 0, 0};
        double coefficients[4];
        for (int b = 0; b < 4; ++b)
            coefficients[b] = 1.0 - std::exp(-2.0 * PI * edges[b] / RATE);
        for (size_t i = first; i < last; ++i) {
            const double x = 0.5 * (left[i] + right[i]);
            double below[4];
            for (int b = 0; b < 4; ++b) {
                state[b] += coefficients[b] * (x - state[b]);
                below[b] = state[b];
            }
            band[0] += below[0] * below[0];
            for (int b = 1; b < 4; ++b)
                band[b] += (below[b] - below[b - 1]) * (below[b] - below[b - 1]);
            band[4] += (x - below[3]) * (x - below[3]);
        }
        const double total = band[0] + band[1] + band[2] + band[3] + band[4];
        std::printf("   ");
        for (double value : band)
            std::printf(" %4.0f", total > 0.0 ? 100.0 * value / total : 0.0);
        std::printf("\n");
    }
}

struct Options {
    std::string score;
    std::string ogg;
    std::string wav;
    bool report = false;
};

const char* const USAGE = "usage: makemusic SCORE OUT.ogg [--wav OUT.wav] [--report]\n"
                          "Plays the score into Ogg Vorbis (and optionally WAVE); --report prints the\n"
                          "levels of every section and layer and where the energy lies.\n";
}

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (argument == "--report") {
            options.report = true;
        } else if (argument == "--wav" && i + 1 < argc) {
            options.wav = argv[++i];
        } else if (!argument.empty() && argument[0] != '-' && options.score.empty()) {
            options.score = argument;
        } else if (!argument.empty() && argument[0] != '-' && options.ogg.empty()) {
            options.ogg = argument;
        } else {
            std::fprintf(stderr, "makemusic: unexpected argument %s\n%s", argument.c_str(), USAGE);
            return 2;
        }
    }
    if (options.score.empty() || options.ogg.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    score::Score piece;
    std::string error;
    if (!score::readFile(options.score, piece, error)) {
        std::fprintf(stderr, "makemusic: %s\n", error.c_str());
        return 1;
    }

    const double seconds = piece.seconds(piece.length) + piece.tail;
    Mix mix(static_cast<size_t>(seconds * RATE), piece);
    Arranger(piece, mix).play();
    Reverb::process(mix.sendLeft, mix.sendRight);
    std::vector<float> left(mix.left), right(mix.right);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] += mix.sendLeft[i];
        right[i] += mix.sendRight[i];
    }
    // The last half second fades, so the file never stops on a sound.
    const size_t fade = std::min(left.size(), static_cast<size_t>(0.5 * RATE));
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        left[left.size() - 1 - i] *= g;
        right[right.size() - 1 - i] *= g;
    }

    const double gain = std::pow(10.0, TARGET_RMS_DB / 20.0) / std::max(rms(left.data(), right.data(), left.size()), 1e-9);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] *= static_cast<float>(gain);
        right[i] *= static_cast<float>(gain);
    }
    size_t reducedFrames = 0;
    const double reduction = limit(left, right, static_cast<float>(std::pow(10.0, CEILING_DB / 20.0)), reducedFrames);
    if (options.report)
        report(piece, mix, left, right, gain);

    const std::vector<int16_t> pcm = toPCM(left, right);
    std::vector<uint8_t> ogg = encodeOggVorbis(pcm, 2, RATE, VORBIS_QUALITY);
    if (ogg.empty() || !writeBytes(options.ogg, ogg)) {
        std::fprintf(stderr, "makemusic: unable to encode or write %s\n", options.ogg.c_str());
        return 1;
    }
    if (!options.wav.empty() && !writeBytes(options.wav, encodeWave(pcm, 2, RATE))) {
        std::fprintf(stderr, "makemusic: unable to write %s\n", options.wav.c_str());
        return 1;
    }
    std::printf("%s: %.1f s, %zu melody notes, loudness %.1f dBFS RMS, limiter at most %.1f dB and beyond 1 dB for "
                "%.2f s\n",
                options.ogg.c_str(), seconds, piece.melody().size(), decibels(rms(left.data(), right.data(), left.size())),
                reduction, static_cast<double>(reducedFrames) / RATE);
    return 0;
}

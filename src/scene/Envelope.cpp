// Envelope key list, evaluation (Hermite, TCB, linear, stepped and 2D Bezier
// spans with LightWave's pre/post behaviours) and the binary layout.
#include "scene/Envelope.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace {
// Bezier handle time offsets no larger than this in magnitude count as zero-length.
constexpr float HANDLE_EPSILON = 0.00001f;
// Bisection stops once the curve's time is within this of the target time.
constexpr float BEZIER_TOLERANCE = 0.0001f;
// Halving [0, 1] this many times is far past float precision, so the cap only ends searches that
// the tolerance cannot.
constexpr int BISECTION_LIMIT = 256;

// The tangent leaving k0 towards k1, by k0's shape.
float outgoing(const EnvelopeKey& k0, const EnvelopeKey& k1)
{
    const EnvelopeKey* p = k0.prev;
    switch (k0.shape) {
    // a weights the chord from the previous key, b the chord to k1; with tension, continuity and
    // bias all 0 both are 1 and the tangent is the sum of the two chords.
    case EnvelopeKey::TCB: {
        const float a = (1.0f - k0.tension) * (1.0f + k0.continuity) * (1.0f + k0.bias);
        const float b = (1.0f - k0.tension) * (1.0f - k0.continuity) * (1.0f - k0.bias);
        const float d = k1.value - k0.value;
        // The ratio rescales for spans of unequal length: keys at times 0, 1 and 3 give (3 - 1) /
        // (3 - 0) = 2/3.
        if (p)
            return (k1.time - k0.time) / (k1.time - p->time) * (a * (k0.value - p->value) + b * d);
        // With no earlier key only the chord towards k1 counts.
        return b * d;
    }
    // Computed like TCB with all three parameters 0, so a = b = 1.
    case EnvelopeKey::LINEAR: {
        const float d = k1.value - k0.value;
        if (p)
            return (k1.time - k0.time) / (k1.time - p->time) * (k0.value - p->value + d);
        return d;
    }
    case EnvelopeKey::HERMITE:
    case EnvelopeKey::BEZIER_1D:
    case EnvelopeKey::HERMITE_2: {
        // param[1] is the stored outgoing tangent, rescaled by the same span ratio as TCB.
        float tangent = k0.param[1];
        if (p)
            tangent *= (k1.time - k0.time) / (k1.time - p->time);
        return tangent;
    }
    case EnvelopeKey::BEZIER_2D: {
        // Slope is the handle's value offset over its time offset, times the span length: param[2]
        // 0.5, param[3] 1 over a span of 2 give 4.
        const float o = k0.param[3] * (k1.time - k0.time);
        // A zero handle length would divide by zero: a steep finite slope instead.
        return std::fabs(k0.param[2]) > HANDLE_EPSILON ? o / k0.param[2] : o * 100000.0f;
    }
    // STEPPED and unknown shapes contribute no tangent.
    default:
        return 0.0f;
    }
}

// The tangent arriving at k1 from k0, by k1's shape.
float incoming(const EnvelopeKey& k0, const EnvelopeKey& k1)
{
    const EnvelopeKey* n = k1.next;
    switch (k1.shape) {
    case EnvelopeKey::TCB: {
        // Mirrors outgoing with the next key: the continuity signs swap between a and b.
        const float a = (1.0f - k1.tension) * (1.0f - k1.continuity) * (1.0f + k1.bias);
        const float b = (1.0f - k1.tension) * (1.0f + k1.continuity) * (1.0f - k1.bias);
        const float d = k1.value - k0.value;
        if (n)
            return (k1.time - k0.time) / (n->time - k0.time) * (b * (n->value - k1.value) + a * d);
        return a * d;
    }
    case EnvelopeKey::LINEAR: {
        const float d = k1.value - k0.value;
        // The ratio here is (k1 - k0) / (n - k0), measured across the following span.
        if (n)
            return (k1.time - k0.time) / (n->time - k0.time) * (n->value - k1.value + d);
        return d;
    }
    case EnvelopeKey::HERMITE:
    case EnvelopeKey::BEZIER_1D:
    case EnvelopeKey::HERMITE_2: {
        // param[0] is the stored incoming tangent.
        float tangent = k1.param[0];
        if (n)
            tangent *= (k1.time - k0.time) / (n->time - k0.time);
        return tangent;
    }
    case EnvelopeKey::BEZIER_2D: {
        const float i = k1.param[1] * (k1.time - k0.time);
        // Uses k1's incoming handle, param[1] value over param[0] time.
        return std::fabs(k1.param[0]) > HANDLE_EPSILON ? i / k1.param[0] : i * 100000.0f;
    }
    default:
        return 0.0f;
    }
}

float bezier(float x0, float x1, float x2, float x3, float s)
{
    // Power-basis cubic: at s = 0 it gives x0, and since a + b + c = x3 - x0 it gives x3 at s = 1.
    const float c = 3.0f * (x1 - x0);
    const float b = 3.0f * (x2 - x1) - c;
    const float a = x3 - x0 - c - b;
    return a * s * s * s + b * s * s + c * s + x0;
}

// The curve parameter whose time coordinate is target, by bisection on [0, 1].
// The step count is local, so evaluation needs no shared scratch state.
float solveBezier(float x0, float x1, float x2, float x3, float target)
{
    float s0 = 0.0f;
    float s1 = 1.0f;
    for (int step = 1;; ++step) {
        // The midpoint is taken before the limit check, so hitting the cap returns the latest
        // midpoint.
        const float s = s0 + (s1 - s0) * 0.5f;
        if (step > BISECTION_LIMIT)
            return s;
        const float v = bezier(x0, x1, x2, x3, s);
        // Written negated so that a NaN difference also ends the search.
        if (!(std::fabs(target - v) > BEZIER_TOLERANCE))
            return s;
        // The curve is past the target, so the upper bound moves down.
        if (v > target)
            s1 = s;
        else
            s0 = s;
    }
}

float bez2(const EnvelopeKey& k0, const EnvelopeKey& k1, float t)
{
    float handleTime, handleValue;
    // A non-Bezier k0 gets a handle a third of the span in time and a third of its outgoing
    // tangent in value: span 3, tangent 6 give (1, 2).
    if (k0.shape == EnvelopeKey::BEZIER_2D) {
        handleTime = k0.param[2];
        handleValue = k0.param[3];
    } else {
        handleTime = (k1.time - k0.time) * 0.33333334f;
        handleValue = k0.param[1] * 0.33333334f;
    }
    // k1's incoming handle offsets are added to k1's time and value; s is found from time, then
    // the value curve is read at that s.
    const float s = solveBezier(k0.time, k0.time + handleTime, k1.time + k1.param[0], k1.time, t);
    return bezier(k0.value, k0.value + handleValue, k1.value + k1.param[1], k1.value, s);
}

// Folds t into [lo, hi] and counts the whole periods crossed (negative before
// lo). The count stays a float: t may be far outside any int range.
float range(float t, float lo, float hi, float& periods)
{
    const float r = hi - lo;
    // A zero-width range has one position: every t folds to lo with no periods counted.
    if (r == 0.0f) {
        periods = 0.0f;
        return lo;
    }
    const float inverse = 1.0f / r;
    // Folds t to lo plus its remainder: lo 0, hi 2, t 5 give floor(2.5) = 2 and folded 1.
    const float folded = t - std::floor((t - lo) * inverse) * r;
    const float s = folded > t ? 0.5f : -0.5f;
    // Rounds the shift back to whole periods: t 5 folds to 1, (1 - 5) / 2 - 0.5 truncates to -2,
    // so periods 2; t -1 folds to 1, giving -1.
    periods = -std::trunc((folded - t) * inverse + s);
    return folded;
}

bool isOdd(float periods)
{
    // fmod keeps the sign, so -1 and 1 are both odd.
    return std::fmod(periods, 2.0f) != 0.0f;
}

// The behaviours that fold a time outside the keys back into their range
// (the same before the first key as after the last): repeat, oscillate and
// offset repeat. Others leave t and offset as they are.
void foldIntoRange(int behaviour, float& t, float lo, float hi, float firstValue, float lastValue, float& offset)
{
    float periods = 0.0f;
    switch (behaviour) {
    case Envelope::REPEAT:
        // Repeat needs no period count; equal first and last times map every t to lo.
        t = hi == lo ? lo : t - std::floor((t - lo) / (hi - lo)) * (hi - lo);
        break;
    case Envelope::OSCILLATE:
        t = range(t, lo, hi, periods);
        // Odd periods run backwards: lo 0, hi 2, t 2.5 folds to 0.5 in period 1 and becomes 1.5.
        if (isOdd(periods))
            t = hi + lo - t;
        break;
    case Envelope::OFFSET_REPEAT:
        t = range(t, lo, hi, periods);
        // Each period adds the change across the keys: first value 0, last 10, two periods later
        // gives offset 20.
        offset = (lastValue - firstValue) * periods;
        break;
    default:
        break;
    }
}

void putInt(std::ostream& stream, int32_t value)
{
    // Bytes go out lowest first, whatever the host order.
    const uint32_t bits = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    stream.write(bytes, 4);
}

void putFloat(std::ostream& stream, float value)
{
    int32_t bits;
    // memcpy copies the float's bits into the integer without an aliasing cast.
    std::memcpy(&bits, &value, 4);
    putInt(stream, bits);
}

bool getInt(std::istream& stream, int32_t& value)
{
    unsigned char bytes[4];
    // On a short read value is left untouched.
    if (!stream.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                                 | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

bool getFloat(std::istream& stream, float& value)
{
    int32_t bits;
    if (!getInt(stream, bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}
}

Envelope::~Envelope()
{
    // Keys belong to the envelope: every key in the chain is deleted.
    EnvelopeKey* key = first;
    while (key) {
        EnvelopeKey* next = key->next;
        delete key;
        key = next;
    }
}

bool Envelope::addKey(EnvelopeKey* key)
{
    if (!key)
        return false;
    // Search from the back: keys usually arrive in time order.
    EnvelopeKey* before = last;
    // Stops at the first key not later than the new one, so equal times keep arrival order:
    // inserting time 1 into 0, 1, 2 lands between 1 and 2.
    while (before && before->time > key->time)
        before = before->prev;
    key->prev = before;
    // With no earlier key the new one becomes the head, ahead of the old first.
    key->next = before ? before->next : first;
    if (key->next)
        key->next->prev = key;
    else
        last = key;
    if (before)
        before->next = key;
    else
        first = key;
    ++count;
    return true;
}

float Envelope::evaluate(float t) const
{
    // An empty envelope evaluates to 0 at every time.
    if (count == 0 || !first)
        return 0.0f;
    // One key is constant for all times, whatever the behaviours.
    if (!first->next)
        return first->value;

    const float lo = first->time;
    const float hi = last->time;
    float offset = 0.0f;

    if (t < lo) {
        switch (preBehaviour) {
        case RESET:
            return 0.0f;
        case CONSTANT:
            return first->value;
        case LINEAR:
            // Extends the first span's outgoing slope: first key (0, 0), next (2, 4), tangent 4
            // gives slope 2, so t -1 yields -2.
            return outgoing(*first, *first->next) / (first->next->time - lo) * (t - lo) + first->value;
        default:
            foldIntoRange(preBehaviour, t, lo, hi, first->value, last->value, offset);
            break;
        }
    } else if (t > hi) {
        switch (postBehaviour) {
        case RESET:
            return 0.0f;
        case CONSTANT:
            return last->value;
        case LINEAR:
            // Mirrors the pre case using the last span's incoming slope.
            return incoming(*last->prev, *last) / (hi - last->prev->time) * (t - hi) + last->value;
        default:
            foldIntoRange(postBehaviour, t, lo, hi, first->value, last->value, offset);
            break;
        }
    }

    const EnvelopeKey* key0 = first;
    // Stops at the key whose successor's time is not below t, so a t equal to a key time leaves
    // key1 on that key.
    while (key0->next && t > key0->next->time)
        key0 = key0->next;
    const EnvelopeKey* key1 = key0->next;
    // Past the last key with no behaviour to fold t back (an unknown code, or
    // rounding at the very end of a period): hold the last value.
    if (!key1)
        return key0->value + offset;

    // Exact key times return stored values without interpolating or solving a Bezier.
    if (t == key0->time)
        return key0->value + offset;
    if (t == key1->time)
        return key1->value + offset;

    // u is 0 at key0 and 1 at key1.
    const float u = (t - key0->time) / (key1->time - key0->time);
    // The shape of a span is read from the key that ends it.
    switch (key1->shape) {
    case EnvelopeKey::TCB:
    case EnvelopeKey::HERMITE:
    case EnvelopeKey::BEZIER_1D:
    case EnvelopeKey::HERMITE_2: {
        const float u2 = u * u;
        const float u3 = u2 * u;
        // Hermite basis: at u 0.5, h1 and h2 are 0.5, h3 0.125 and h4 -0.125.
        const float h2 = 3.0f * u2 - 2.0f * u3;
        const float h1 = 1.0f - h2;
        const float h4 = u3 - u2;
        const float h3 = h4 - u2 + u;
        return h1 * key0->value + h2 * key1->value + h3 * outgoing(*key0, *key1) + h4 * incoming(*key0, *key1)
               + offset;
    }
    case EnvelopeKey::LINEAR:
        return key0->value + u * (key1->value - key0->value) + offset;
    case EnvelopeKey::STEPPED:
        // A stepped span holds key0's value until key1's time.
        return key0->value + offset;
    case EnvelopeKey::BEZIER_2D:
        return bez2(*key0, *key1, t) + offset;
    default:
        // An unknown shape gives only the repeat offset.
        return offset;
    }
}

bool Envelope::read(std::istream& stream)
{
    char magic[4];
    if (!stream.read(magic, 4) || std::memcmp(magic, "ENVL", 4) != 0)
        return false;
    int32_t pre, post, newTag, keys;
    if (!getInt(stream, pre) || !getInt(stream, post) || !getInt(stream, newTag) || !getInt(stream, keys))
        return false;
    // Rejected before any key is read, leaving the envelope unchanged.
    if (keys <= 0)
        return false;
    // Keys are gathered first so that a stream cut short leaves the envelope
    // as it was instead of half-filled.
    std::vector<EnvelopeKey> loaded;
    for (int32_t i = 0; i < keys; ++i) {
        // Each key starts with null links, so addKey links the copies afresh.
        EnvelopeKey key;
        if (!getFloat(stream, key.value) || !getFloat(stream, key.time) || !getInt(stream, key.shape)
            || !getFloat(stream, key.tension) || !getFloat(stream, key.continuity) || !getFloat(stream, key.bias)
            || !getFloat(stream, key.param[0]) || !getFloat(stream, key.param[1]) || !getFloat(stream, key.param[2])
            || !getFloat(stream, key.param[3]))
            return false;
        loaded.push_back(key);
    }
    // Header fields are assigned only after every key has been read.
    preBehaviour = pre;
    postBehaviour = post;
    tag = newTag;
    // addKey copies each key and merges it by time into the keys already present.
    for (const EnvelopeKey& key : loaded)
        addKey(key);
    return true;
}

bool Envelope::write(std::ostream& stream) const
{
    // Layout: the magic and four little-endian ints (HEADER_BYTES), then forty bytes per key; the
    // list links are not stored.
    stream.write("ENVL", 4);
    putInt(stream, preBehaviour);
    putInt(stream, postBehaviour);
    putInt(stream, tag);
    putInt(stream, count);
    for (const EnvelopeKey* key = first; key; key = key->next) {
        putFloat(stream, key->value);
        putFloat(stream, key->time);
        putInt(stream, key->shape);
        putFloat(stream, key->tension);
        putFloat(stream, key->continuity);
        putFloat(stream, key->bias);
        for (float parameter : key->param)
            putFloat(stream, parameter);
    }
    // good() is false if any of the writes above failed.
    return stream.good();
}

// Envelope evaluation (every shape and behaviour), key order and the binary layout.
#include "scene/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {
struct KeySpec {
    float value;
    float time;
    int shape;
    float param[4];
    float tension, continuity, bias;
};

Ref<Envelope> make(std::initializer_list<KeySpec> keys, int pre = 1, int post = 1)
{
    Ref<Envelope> envelope(new Envelope());
    for (const KeySpec& spec : keys) {
        EnvelopeKey key(spec.value, spec.time, spec.tension, spec.continuity, spec.bias);
        key.shape = spec.shape;
        for (int i = 0; i < 4; ++i)
            key.param[i] = spec.param[i];
        envelope->addKey(key);
    }
    envelope->preBehaviour = pre;
    envelope->postBehaviour = post;
    return envelope;
}

// Two linear keys: 0 at time 1, 10 at time 3.
Ref<Envelope> rising(int pre, int post)
{
    return make({{0, 1, 3, {}, 0, 0, 0}, {10, 3, 3, {}, 0, 0, 0}}, pre, post);
}

std::string bytes(const Envelope& envelope)
{
    std::ostringstream stream;
    EXPECT_TRUE(envelope.write(stream));
    return stream.str();
}
}

TEST(Envelope, EmptyAndSingleKey)
{
    EXPECT_EQ(Envelope().evaluate(3.0f), 0.0f);
    Ref<Envelope> one = make({{7, 2, 0, {}, 0, 0, 0}}, 0, 0);
    for (float t : {-5.0f, 2.0f, 100.0f})
        EXPECT_EQ(one->evaluate(t), 7.0f);
}

TEST(Envelope, HandComputedValueOfEachShape)
{
    const struct {
        const char* name;
        Ref<Envelope> envelope;
        float time;
        float expected;
    } cases[] = {
        // Linear span.
        {"linear", rising(1, 1), 1.5f, 2.5f},
        // A stepped span holds the start value up to, not including, the end key's time.
        {"stepped before end", make({{3, 0, 3, {}, 0, 0, 0}, {10, 2, 4, {}, 0, 0, 0}}), 1.999f, 3.0f},
        {"stepped at end", make({{3, 0, 3, {}, 0, 0, 0}, {10, 2, 4, {}, 0, 0, 0}}), 2.0f, 10.0f},
        // TCB, three keys 0, 10, 0: outgoing of the first is b·d = 10; incoming of the middle
        // is 1/2 · (b·(0 - 10) + a·10) = 0 with neutral TCB. u = 0.5: 5 + 0.125·10.
        {"tcb neutral", make({{0, 0, 0, {}, 0, 0, 0}, {10, 1, 0, {}, 0, 0, 0}, {0, 2, 0, {}, 0, 0, 0}}), 0.5f, 6.25f},
        // Bias 0.5 on the middle key: a = 1.5, b = 0.5, incoming = 1/2 · (-5 + 15) = 5.
        {"tcb bias", make({{0, 0, 0, {}, 0, 0, 0}, {10, 1, 0, {}, 0, 0, 0.5f}, {0, 2, 0, {}, 0, 0, 0}}), 0.5f, 5.625f},
        // Tension 1 on both keys flattens the tangents: pure Hermite blend 0.5.
        {"tcb tension", make({{0, 0, 0, {}, 1, 0, 0}, {10, 2, 0, {}, 1, 0, 0}}), 1.0f, 5.0f},
        // Stored tangents: 4 out of the first key, 2 into the second; 5 + 0.125·4 - 0.125·2.
        {"hermite", make({{0, 0, 1, {0, 4, 0, 0}, 0, 0, 0}, {10, 2, 1, {2, 0, 0, 0}, 0, 0, 0}}), 1.0f, 5.25f},
        {"shape 2", make({{0, 0, 2, {0, 4, 0, 0}, 0, 0, 0}, {10, 2, 2, {2, 0, 0, 0}, 0, 0, 0}}), 1.0f, 5.25f},
        {"shape 6", make({{0, 0, 6, {0, 4, 0, 0}, 0, 0, 0}, {10, 2, 6, {2, 0, 0, 0}, 0, 0, 0}}), 1.0f, 5.25f},
        // Stored tangents are scaled by the span over the neighbouring span: the middle key's
        // outgoing 4 becomes 4 · 1/2 = 2, the last key has no next key.
        {"hermite scaled", make({{0, 0, 1, {}, 0, 0, 0}, {0, 1, 1, {0, 4, 0, 0}, 0, 0, 0}, {0, 2, 1, {}, 0, 0, 0}}),
         1.5f, 0.25f},
        // 2D Bezier whose time handles are evenly spaced: s = t/3; values 0, 3, 3, 3
        // give 3s³ - 9s² + 9s, 2.625 at s = 0.5.
        {"bezier", make({{0, 0, 5, {0, 0, 1, 3}, 0, 0, 0}, {3, 3, 5, {-1, 0, 0, 0}, 0, 0, 0}}), 1.5f, 2.625f},
        // A straight Bezier: the bisection finds s within 1e-4 of the target time.
        {"bezier straight", make({{0, 0, 5, {0, 0, 1, 1}, 0, 0, 0}, {3, 3, 5, {-1, -1, 0, 0}, 0, 0, 0}}), 1.0f, 1.0f},
        // A Bezier span after a non-Bezier key: the outgoing handle is a third of the span
        // and a third of param[1] (here 9 · 1/3 = 3), so this is the "bezier" case again.
        {"bezier after hermite", make({{0, 0, 1, {0, 9, 0, 0}, 0, 0, 0}, {3, 3, 5, {-1, 0, 0, 0}, 0, 0, 0}}), 1.5f, 2.625f},
        // Shape 7 and above give 0.
        {"shape 7", make({{5, 0, 3, {}, 0, 0, 0}, {10, 2, 7, {}, 0, 0, 0}}), 1.0f, 0.0f},
        {"shape 40", make({{5, 0, 3, {}, 0, 0, 0}, {10, 2, 40, {}, 0, 0, 0}}), 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.envelope->evaluate(c.time), c.expected, 2e-4f);
    }
}

TEST(Envelope, BezierHandleOfZeroTimeDividesSafely)
{
    // The Bezier key's outgoing tangent feeds a Hermite span: a zero handle
    // time makes it value · span · 100000 instead of a division by zero.
    Ref<Envelope> envelope = make({{0, 0, 5, {0, 0, 0, 1}, 0, 0, 0}, {0, 1, 1, {}, 0, 0, 0}});
    const float value = envelope->evaluate(0.5f);
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_NEAR(value, 12500.0f, 0.01f);
    // Incoming side: param[0] of the end key is 0.
    Ref<Envelope> incoming = make({{0, 0, 1, {}, 0, 0, 0}, {0, 1, 5, {0, 1, 0, 0}, 0, 0, 0}}, 1, 5);
    EXPECT_NEAR(incoming->evaluate(2.0f), 100000.0f, 1.0f);
}

TEST(Envelope, BezierBisectionStopsAtItsLimit)
{
    // Time handles that fold the curve back: some targets are never within
    // tolerance, and the search must still end with a finite value.
    Ref<Envelope> envelope = make({{0, 0, 5, {0, 0, 50, 1}, 0, 0, 0}, {1, 1, 5, {-50, 0, 0, 0}, 0, 0, 0}});
    for (float t = 0.05f; t < 1.0f; t += 0.1f)
        EXPECT_TRUE(std::isfinite(envelope->evaluate(t))) << t;
}

TEST(Envelope, Behaviours)
{
    const struct {
        const char* name;
        int pre, post;
        float time;
        float expected;
    } cases[] = {
        // At the first key's time the span path answers, not the pre-behaviour.
        {"reset at first key", 0, 0, 1.0f, 0.0f},
        {"reset before", 0, 0, 0.5f, 0.0f},
        {"reset after", 0, 0, 4.0f, 0.0f},
        {"constant before", 1, 1, -3.0f, 0.0f},
        {"constant after", 1, 1, 9.0f, 10.0f},
        // Keys at 1 and 3: t = 0.5 repeats to 2.5.
        {"repeat before", 2, 2, 0.5f, 7.5f},
        {"repeat after", 2, 2, 4.0f, 5.0f},
        // t = 4 folds to time 2 mirrored once; t = 3.5 to time 2.5.
        {"oscillate 4", 3, 3, 4.0f, 5.0f},
        {"oscillate 3.5", 3, 3, 3.5f, 7.5f},
        {"oscillate twice", 3, 3, 6.5f, 7.5f},
        {"oscillate before", 3, 3, 0.5f, 2.5f},
        // One period later adds one rise of 10.
        {"offset repeat after", 4, 4, 4.0f, 15.0f},
        {"offset repeat before", 4, 4, 0.0f, -5.0f},
        // Linear extrapolation with the end tangents (slope 5 per unit).
        {"linear after", 5, 5, 5.0f, 20.0f},
        {"linear before", 5, 5, 0.0f, -5.0f},
        // Unknown codes: before the first key the first span goes on; after
        // the last there is no span, and the last value holds.
        {"unknown before", 9, 9, 0.0f, -5.0f},
        {"unknown after", 9, 9, 7.0f, 10.0f},
        {"negative after", -1, -1, 7.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(rising(c.pre, c.post)->evaluate(c.time), c.expected, 1e-4f);
    }
}

TEST(Envelope, OffsetRepeatAddsTheRisePerPeriod)
{
    // 0 at 0, 10 at 2: t = 3 gives 10 plus the value at 1.
    Ref<Envelope> envelope = make({{0, 0, 0, {}, 0, 0, 0}, {10, 2, 0, {}, 0, 0, 0}}, 4, 4);
    EXPECT_NEAR(envelope->evaluate(3.0f), 10.0f + envelope->evaluate(1.0f), 1e-4f);
    EXPECT_NEAR(envelope->evaluate(-1.0f), envelope->evaluate(1.0f) - 10.0f, 1e-4f);
}

TEST(Envelope, DegenerateRangeAndExtremeTimes)
{
    // Two keys at one time: repeat folds everything onto that time.
    Ref<Envelope> flat = make({{1, 2, 3, {}, 0, 0, 0}, {2, 2, 3, {}, 0, 0, 0}}, 2, 2);
    EXPECT_EQ(flat->evaluate(5.0f), 1.0f);
    EXPECT_EQ(flat->evaluate(-5.0f), 1.0f);
    Ref<Envelope> oscillating = make({{1, 2, 3, {}, 0, 0, 0}, {2, 2, 3, {}, 0, 0, 0}}, 3, 4);
    EXPECT_EQ(oscillating->evaluate(5.0f), 1.0f);
    // Times far outside any int range must not break the period count.
    for (int behaviour : {2, 3, 4}) {
        Ref<Envelope> envelope = rising(behaviour, behaviour);
        for (float t : {1e30f, -1e30f, INFINITY})
            (void)envelope->evaluate(t);
    }
    SUCCEED();
}

TEST(Envelope, KeysStayInTimeOrderWithEqualTimesBehind)
{
    Envelope envelope;
    EXPECT_FALSE(envelope.addKey(nullptr));
    for (auto [value, time] : {std::pair{1.0f, 2.0f}, {2.0f, 0.0f}, {3.0f, 2.0f}, {4.0f, 1.0f}, {5.0f, 2.0f}})
        EXPECT_TRUE(envelope.addKey(EnvelopeKey(value, time)));
    std::vector<float> values;
    for (const EnvelopeKey* key = envelope.firstKey(); key; key = key->next) {
        values.push_back(key->value);
        if (key->next) {
            EXPECT_EQ(key->next->prev, key);
        }
    }
    EXPECT_EQ(values, (std::vector<float>{2, 4, 1, 3, 5}));
    EXPECT_EQ(envelope.lastKey()->value, 5.0f);
    EXPECT_EQ(envelope.keyCount(), 5);
    // The first of the equal keys answers at their time.
    EXPECT_EQ(envelope.evaluate(2.0f), 1.0f);
}

TEST(Envelope, CodeKeysAreTcb)
{
    EnvelopeKey key(1, 2, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(key.shape, 0);
    EXPECT_EQ(EnvelopeKey().shape, 4);
    EXPECT_EQ(key.param[0] + key.param[1] + key.param[2] + key.param[3], 0.0f);
}

TEST(Envelope, WriteLayoutAndReadBack)
{
    Ref<Envelope> envelope = make({{1.5f, 0, 5, {1, 2, 3, 4}, 0.1f, 0.2f, 0.3f}, {-2, 4, 1, {}, 0, 0, 0}}, 3, 5);
    envelope->tag = 0x1234;
    const std::string written = bytes(*envelope);
    ASSERT_EQ(written.size(), static_cast<size_t>(Envelope::HEADER_BYTES + 2 * Envelope::KEY_BYTES));
    EXPECT_EQ(written.substr(0, 4), "ENVL");
    EXPECT_EQ(written.substr(4, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(written.substr(8, 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(written.substr(12, 4), std::string("\x34\x12\0\0", 4));
    EXPECT_EQ(written.substr(16, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(written.substr(20, 4), std::string("\0\0\xc0\x3f", 4)); // 1.5f
    EXPECT_EQ(written.substr(28, 4), std::string("\x05\0\0\0", 4));   // shape as i32

    // Two envelopes back to back in one stream.
    std::istringstream stream(written + written);
    for (int i = 0; i < 2; ++i) {
        Envelope copy;
        ASSERT_TRUE(copy.read(stream));
        EXPECT_EQ(bytes(copy), written);
        for (float t : {-1.0f, 0.5f, 2.0f, 9.0f})
            EXPECT_EQ(copy.evaluate(t), envelope->evaluate(t));
    }
}

TEST(Envelope, ReadAddsToExistingKeys)
{
    std::istringstream stream(bytes(*make({{1, 1, 3, {}, 0, 0, 0}})));
    Ref<Envelope> envelope = make({{0, 0, 3, {}, 0, 0, 0}, {2, 2, 3, {}, 0, 0, 0}});
    ASSERT_TRUE(envelope->read(stream));
    EXPECT_EQ(envelope->keyCount(), 3);
    EXPECT_EQ(envelope->firstKey()->next->value, 1.0f);
}

TEST(Envelope, ReadRefusesBadStreamsAndKeepsTheEnvelope)
{
    const std::string good = bytes(*make({{1, 1, 3, {}, 0, 0, 0}, {2, 3, 3, {}, 0, 0, 0}}, 2, 3));
    std::string zeroCount = good.substr(0, Envelope::HEADER_BYTES);
    zeroCount.replace(16, 4, std::string(4, '\0'));
    std::string negativeCount = zeroCount;
    negativeCount.replace(16, 4, std::string(4, '\xff'));
    std::string wrongMagic = good;
    wrongMagic[3] = 'X';
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"zero count", zeroCount},
        {"negative count", negativeCount},
        {"wrong magic", wrongMagic},
        {"empty", ""},
        {"cut in the header", good.substr(0, 10)},
        {"cut in the last key", good.substr(0, good.size() - 3)},
        {"one key of two", good.substr(0, Envelope::HEADER_BYTES + Envelope::KEY_BYTES)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Envelope> envelope = make({{7, 0, 3, {}, 0, 0, 0}});
        std::istringstream stream(c.bytes);
        EXPECT_FALSE(envelope->read(stream));
        EXPECT_EQ(envelope->keyCount(), 1);
        EXPECT_EQ(envelope->preBehaviour, 1);
        EXPECT_EQ(envelope->postBehaviour, 1);
    }
}

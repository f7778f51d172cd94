// The multiplicative random generator against a computation of its own:
// states modulo 2^32 in 64-bit arithmetic, uniform values from the state's top
// 23 bits, Gaussian values by the polar method in double precision.
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// The k-th state after a seed, and its uniform value m / 2^22 - 1 with m the
// top 23 bits of the state.
struct ReferenceSequence {
    uint64_t state;
    explicit ReferenceSequence(uint32_t seed) : state(seed) {}
    double uniform()
    {
        state = (state * 16807u) % 4294967296ull;
        return std::ldexp(static_cast<double>(state >> 9), -22) - 1.0;
    }
    double gaussian()
    {
        for (;;) {
            // s is held in single precision, as the generator holds it: near 1
            // its logarithm keeps only the bits that precision leaves.
            const double a = uniform(), b = uniform();
            const double s = static_cast<float>(static_cast<float>(a * a) + static_cast<float>(b * b));
            if (s > 0.0 && s <= 1.0)
                return std::sqrt(-2.0 * std::log(s) / s) * a;
        }
    }
};
}

TEST(Random, UniformDrawsAreTheTopBitsOfTheState)
{
    for (uint32_t seed : {1u, 123456789u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        Random random(seed);
        ReferenceSequence reference(seed);
        for (int i = 0; i < 1000; ++i) {
            const float value = random.uniform();
            ASSERT_EQ(value, static_cast<float>(reference.uniform())) << "draw " << i;
            ASSERT_EQ(random.state(), static_cast<uint32_t>(reference.state));
            ASSERT_GE(value, -1.0f);
            ASSERT_LT(value, 1.0f);
        }
    }
    // The first draw from state 1: 16807 >> 9 = 32, so 32 / 2^22 - 1.
    EXPECT_EQ(Random(1).uniform(), -1.0f + 32.0f / 4194304.0f);
}

TEST(Random, GaussianDrawsFollowThePolarMethod)
{
    Random random(1);
    ReferenceSequence reference(1);
    double sum = 0.0, squares = 0.0;
    constexpr int DRAWS = 20000;
    for (int i = 0; i < DRAWS; ++i) {
        const float value = random.gaussian(2.5f);
        const double expected = reference.gaussian() * 2.5;
        ASSERT_NEAR(value, expected, 1e-5 * (1.0 + std::fabs(expected))) << "draw " << i;
        // Rejected pairs consume their draws too: the states stay in step.
        ASSERT_EQ(random.state(), static_cast<uint32_t>(reference.state));
        sum += value;
        squares += value * value;
    }
    EXPECT_NEAR(sum / DRAWS, 0.0, 0.05);
    EXPECT_NEAR(std::sqrt(squares / DRAWS), 2.5, 0.05);
}

TEST(Random, DegenerateStatesGiveZeroInsteadOfSpinning)
{
    // 0 stays 0 and 2^31 stays 2^31 under the multiplier: every pair is
    // rejected (s = 2 and s = 0), so without a limit the draw never ends.
    for (uint32_t seed : {0u, 0x80000000u}) {
        Random random(seed);
        EXPECT_EQ(random.gaussian(1.0f), 0.0f);
        EXPECT_EQ(random.state(), seed);
    }
}

// The engine's multiplicative random generator (state x 16807 modulo 2^32):
// uniform values by a float bit trick and Gaussian values by the polar method.
// Generated textures, sampling kernels and noise patterns all draw from it, so
// a given seed always gives the same sequence on every machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

class Random {
public:
    static constexpr uint32_t MULTIPLIER = 16807u;
    // Rejected pairs after which a Gaussian draw gives up: a healthy state
    // is rejected about one time in five, so only a degenerate state (0, or
    // one with many low zero bits) ever gets there, and it gets 0 instead of
    // spinning for ever.
    static constexpr int MAX_REJECTED_PAIRS = 64;

    explicit Random(uint32_t seed = 1) : value(seed) {}

    // Advances the state (wrapping modulo 2^32) and returns it.
    uint32_t next()
    {
        value *= MULTIPLIER;
        return value;
    }

    // In [-1, 1): the top 23 bits of the next state become the mantissa of a
    // float in [2, 4), which is then moved down by 3.
    float uniform()
    {
        const uint32_t bits = (next() >> 9) | 0x40000000u;
        float inRange;
        std::memcpy(&inRange, &bits, sizeof inRange);
        return inRange - 3.0f;
    }

    // Marsaglia's polar method on two consecutive uniform draws; the first
    // draw of the accepted pair carries the value.
    float gaussian(float deviation)
    {
        for (int attempt = 0; attempt <= MAX_REJECTED_PAIRS; ++attempt) {
            const float a = uniform();
            const float b = uniform();
            const float s = a * a + b * b;
            if (s > 1.0f || s == 0.0f)
                continue;
            return std::sqrt(-2.0f * std::log(s) / s) * a * deviation;
        }
        return 0.0f;
    }

    uint32_t state() const { return value; }

private:
    uint32_t value;
};

// The multiplicative random generator the post chain draws its SSAO kernel and
// film-noise offsets from.
#pragma once

#include <cstdint>
#include <cstring>

// state × 16807 modulo 2^32; each draw turns the state's top 23 bits into the
// mantissa of a float in [2, 4) and takes 3 away. The shared generator of the
// engine is on its way into core/; this copy goes when that one lands.
class MultiplicativeRandom {
public:
    explicit MultiplicativeRandom(uint32_t seed) : current(seed) {}

    // A value in [-1, 1).
    float uniform()
    {
        current *= 16807u;
        const uint32_t bits = (current >> 9) | 0x40000000u;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value - 3.0f;
    }

    uint32_t state() const { return current; }

private:
    uint32_t current;
};

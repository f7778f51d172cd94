// An independent double-precision rendering of the curl-noise field, written
// from its description (hash, tables, noise by corner weights, potential and
// curl), for tests to hold the engine's single-precision field against.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace reference {

// The hash on 64-bit integers, masked back to 32 bits at every step.
inline uint32_t hash(uint32_t n)
{
    constexpr uint64_t MASK = 0xFFFFFFFFull;
    uint64_t x = ((uint64_t(n) ^ 0xBC602Full) * 0x9E3779B9ull) & MASK;
    x ^= ((x << 6) | (x >> 26)) & MASK;
    x = (x * 0x9E3779B9ull) & MASK;
    return static_cast<uint32_t>((x + ((x >> 12) ^ ((x << 5) & MASK))) & MASK);
}

// hash / 2^31 - 1, exact in long double, then rounded to float.
inline float hashUniform(uint32_t n)
{
    return static_cast<float>(std::ldexp(static_cast<long double>(hash(n)), -31) - 1.0L);
}

struct Tables {
    std::array<std::array<double, 3>, 128> gradients{};
    std::array<int, 128> permutation{};
    uint32_t nextSeed = 0;

    Tables()
    {
        uint32_t a = 171717u;
        int filled = 0;
        while (filled < 128) {
            const double c[3] = {hashUniform(a), hashUniform(a + 1), hashUniform(a + 2)};
            a += 3;
            const double squared = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
            if (squared > 1.0 || squared == 0.0)
                continue;
            const double length = std::sqrt(squared);
            gradients[filled] = {c[0] / length, c[1] / length, c[2] / length};
            permutation[filled] = filled;
            ++filled;
        }
        for (uint32_t k = 1; k < 128; ++k, ++a)
            std::swap(permutation[k], permutation[hash(a) % (k + 1)]);
        nextSeed = a;
    }
};

inline const Tables& tables()
{
    static const Tables built;
    return built;
}

inline double fade(double t)
{
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// The sum over the eight corners of weight x (gradient . offset).
inline double noise(double x, double y, double z)
{
    const Tables& t = tables();
    const double X = std::floor(x), Y = std::floor(y), Z = std::floor(z);
    const double f[3] = {x - X, y - Y, z - Z};
    const long cell[3] = {static_cast<long>(X), static_cast<long>(Y), static_cast<long>(Z)};
    auto P = [&](long index) { return t.permutation[static_cast<size_t>(index & 127)]; };
    double sum = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const int g = P(cell[2] + k + P(cell[1] + j + P(cell[0] + i)));
                const auto& gradient = t.gradients[static_cast<size_t>(g)];
                const double along = gradient[0] * (f[0] - i) + gradient[1] * (f[1] - j) + gradient[2] * (f[2] - k);
                const double weight = (i ? fade(f[0]) : 1.0 - fade(f[0])) * (j ? fade(f[1]) : 1.0 - fade(f[1])) *
                                      (k ? fade(f[2]) : 1.0 - fade(f[2]));
                sum += weight * along;
            }
    return sum;
}

inline std::array<double, 3> potential(double x, double y, double z)
{
    return {noise(x, y, z), noise(y + 31.416f, z - 47.853f, x + 12.793f),
            noise(z - 233.145f, x - 113.408f, y - 185.31f)};
}

// Central differences in double with a step far below the engine's.
inline std::array<double, 3> curl(double x, double y, double z)
{
    constexpr double e = 1e-6;
    auto d = [&](int axis, int component) {
        double plus[3] = {x, y, z}, minus[3] = {x, y, z};
        plus[axis] += e;
        minus[axis] -= e;
        return (potential(plus[0], plus[1], plus[2])[component] - potential(minus[0], minus[1], minus[2])[component]) /
               (2.0 * e);
    };
    return {d(1, 2) - d(2, 1), d(2, 0) - d(0, 2), d(0, 1) - d(1, 0)};
}

}

// Small maths the content generators share: vectors, the demo's random
// generator and tileable value noise. Everything here is deterministic, so
// the tools write the same bytes on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace content {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 2.0f * PI;

struct Vec2 {
    float x = 0.0f, y = 0.0f;
};

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
};

inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
// A zero vector stays zero rather than becoming NaN.
inline Vec3 normalize(const Vec3& v)
{
    float l = length(v);
    return l > 1e-12f ? v * (1.0f / l) : Vec3{};
}
inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
// Any unit vector at right angles to a unit vector.
inline Vec3 perpendicular(const Vec3& n)
{
    Vec3 other = std::fabs(n.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    return normalize(cross(other, n));
}
// Turns v about the y axis by angle (radians), x towards -z.
inline Vec3 rotateY(const Vec3& v, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

inline float smoothstep(float edge0, float edge1, float x)
{
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float fract(float x) { return x - std::floor(x); }

// The multiplicative generator the demo uses for its noise (state x 16807).
class Random {
public:
    explicit Random(uint32_t seed) : state(seed | 1u) {}
    // Uniform in [0, 1).
    float next()
    {
        state *= 16807u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float range(float low, float high) { return low + (high - low) * next(); }
    int below(int count) { return std::min(count - 1, static_cast<int>(next() * static_cast<float>(count))); }

private:
    uint32_t state;
};

// An integer hash that spreads neighbouring lattice points apart.
inline uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}
inline float hashUnit(uint32_t x, uint32_t y, uint32_t seed) { return static_cast<float>(hash(x, y, seed) >> 8) / 16777216.0f; }

// Value noise on a lattice of period x period cells, so it tiles over [0, period).
// Smooth (quintic) interpolation, values in [0, 1].
inline float tileNoise(float x, float y, int period, uint32_t seed)
{
    float fx = std::floor(x), fy = std::floor(y);
    float tx = x - fx, ty = y - fy;
    auto wrap = [period](float v) { return static_cast<uint32_t>(((static_cast<int>(v) % period) + period) % period); };
    uint32_t x0 = wrap(fx), x1 = wrap(fx + 1.0f), y0 = wrap(fy), y1 = wrap(fy + 1.0f);
    auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
    float u = fade(tx), v = fade(ty);
    float a = mix(hashUnit(x0, y0, seed), hashUnit(x1, y0, seed), u);
    float b = mix(hashUnit(x0, y1, seed), hashUnit(x1, y1, seed), u);
    return mix(a, b, v);
}

// Octaves of tileable noise over the unit square (u, v in [0, 1)), starting
// at baseFrequency cells; roughly [0, 1].
inline float tileFractal(float u, float v, int baseFrequency, int octaves, uint32_t seed, float gain = 0.5f)
{
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    int frequency = baseFrequency;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * tileNoise(u * static_cast<float>(frequency), v * static_cast<float>(frequency), frequency,
                                     seed + static_cast<uint32_t>(i) * 101u);
        total += amplitude;
        amplitude *= gain;
        frequency *= 2;
    }
    return sum / total;
}

}

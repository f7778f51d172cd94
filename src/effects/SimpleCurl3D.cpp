// The gradient-noise tables from their fixed seed, the noise itself and the
// three-component potential of the simple curl field.
#include "effects/SimpleCurl3D.h"

#include <bit>
#include <cmath>
#include <utility>

namespace {
constexpr uint32_t GOLDEN = 0x9E3779B9u;
constexpr int INDEX_MASK = SimpleCurl3D::TABLE_SIZE - 1;

// The offsets that decorrelate the second and third potential components.
constexpr float Y_OFFSET_1 = 31.416f, Y_OFFSET_2 = -47.853f, Y_OFFSET_3 = 12.793f;
constexpr float Z_OFFSET_1 = -233.145f, Z_OFFSET_2 = -113.408f, Z_OFFSET_3 = -185.31f;

// Summed in double and rounded once, so the shifted coordinate is the
// nearest float to the exact sum.
inline float shifted(float coordinate, float offset)
{
    return static_cast<float>(static_cast<double>(coordinate) + static_cast<double>(offset));
}

// Splits a coordinate into its lattice cell and the fraction inside it.
// The noise repeats every 128 cells, so coordinates too large for an int are
// first reduced by whole periods; a coordinate that is not finite has no cell.
inline bool latticeCell(float v, int& cell, float& fraction)
{
    constexpr float LARGE = 1073741824.0f; // 2^30: cells and their neighbours stay far from int overflow
    if (!(std::fabs(v) < LARGE)) {
        if (!std::isfinite(v))
            return false;
        v = std::fmod(v, static_cast<float>(SimpleCurl3D::TABLE_SIZE));
    }
    int truncated = static_cast<int>(v);
    if (v < static_cast<float>(truncated))
        --truncated;
    cell = truncated;
    fraction = v - static_cast<float>(truncated);
    return true;
}

inline float fade(float t)
{
    return t * t * t * (10.0f - t * (15.0f - 6.0f * t));
}

inline float lerp(float weight, float from, float to)
{
    return from + weight * (to - from);
}
}

SimpleCurl3D::SimpleCurl3D(float step)
    : CurlNoise3D(step)
{
    buildTables();
}

uint32_t SimpleCurl3D::hashBits(uint32_t n)
{
    uint32_t x = (n ^ 0xBC602Fu) * GOLDEN;
    x ^= std::rotl(x, 6);
    x *= GOLDEN;
    return x + ((x >> 12) ^ (x << 5));
}

float SimpleCurl3D::hashUniform(uint32_t n)
{
    // Exact in double (32 significant bits), rounded once to float.
    return static_cast<float>(static_cast<double>(hashBits(n)) * (2.0 / 4294967296.0) - 1.0);
}

void SimpleCurl3D::buildTables()
{
    uint32_t a = TABLE_SEED;
    for (int i = 0; i < TABLE_SIZE;) {
        const Vector3 candidate(hashUniform(a), hashUniform(a + 1), hashUniform(a + 2));
        a += 3;
        // Points inside the unit ball only, so the directions are uniform.
        const float lengthSquared =
            candidate.x * candidate.x + candidate.y * candidate.y + candidate.z * candidate.z;
        if (lengthSquared > 1.0f || lengthSquared == 0.0f)
            continue;
        const float length = std::sqrt(lengthSquared);
        gradients[static_cast<size_t>(i)] = {candidate.x / length, candidate.y / length, candidate.z / length};
        permutation[static_cast<size_t>(i)] = i;
        ++i;
    }
    for (uint32_t k = 1; k < TABLE_SIZE; ++k, ++a) {
        const uint32_t j = hashBits(a) % (k + 1);
        std::swap(permutation[k], permutation[j]);
    }
}

float SimpleCurl3D::noise(float x, float y, float z) const
{
    int X, Y, Z;
    float fx, fy, fz;
    if (!latticeCell(x, X, fx) || !latticeCell(y, Y, fy) || !latticeCell(z, Z, fz))
        return 0.0f;

    const int32_t* P = permutation.data();
    const int A = Y + P[X & INDEX_MASK];
    const int AA = Z + P[A & INDEX_MASK];
    const int AB = Z + P[(A + 1) & INDEX_MASK];
    const int B = Y + P[(X + 1) & INDEX_MASK];
    const int BA = Z + P[B & INDEX_MASK];
    const int BB = Z + P[(B + 1) & INDEX_MASK];

    // The contribution of one corner: its gradient dotted with the offset
    // from the corner to the point.
    auto corner = [&](int hash, int k, float dx, float dy, float dz) {
        const Vector3& g = gradients[static_cast<size_t>(P[(hash + k) & INDEX_MASK])];
        return g.x * dx + g.y * dy + g.z * dz;
    };
    const float gx = fx - 1.0f, gy = fy - 1.0f, gz = fz - 1.0f;
    const float u = fade(fx), v = fade(fy), w = fade(fz);
    const float near00 = lerp(u, corner(AA, 0, fx, fy, fz), corner(BA, 0, gx, fy, fz));
    const float near10 = lerp(u, corner(AB, 0, fx, gy, fz), corner(BB, 0, gx, gy, fz));
    const float far00 = lerp(u, corner(AA, 1, fx, fy, gz), corner(BA, 1, gx, fy, gz));
    const float far10 = lerp(u, corner(AB, 1, fx, gy, gz), corner(BB, 1, gx, gy, gz));
    return lerp(w, lerp(v, near00, near10), lerp(v, far00, far10));
}

float SimpleCurl3D::potentialComponent(int axis, float x, float y, float z) const
{
    switch (axis) {
    case 0:
        return noise(x, y, z);
    case 1:
        return noise(shifted(y, Y_OFFSET_1), shifted(z, Y_OFFSET_2), shifted(x, Y_OFFSET_3));
    default:
        return noise(shifted(z, Z_OFFSET_1), shifted(x, Z_OFFSET_2), shifted(y, Z_OFFSET_3));
    }
}

Vector3 SimpleCurl3D::potential(float x, float y, float z) const
{
    return {potentialComponent(0, x, y, z), potentialComponent(1, x, y, z), potentialComponent(2, x, y, z)};
}

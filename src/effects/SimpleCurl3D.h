// A curl-noise field whose potential is three decorrelated evaluations of one
// gradient noise over fixed tables of 128 gradients and a permutation.
#pragma once

#include "effects/CurlNoise3D.h"

#include <array>
#include <cstddef>
#include <cstdint>

class SimpleCurl3D : public CurlNoise3D {
public:
    static constexpr int TABLE_SIZE = 128;
    // The tables come from this seed on every machine.
    static constexpr uint32_t TABLE_SEED = 171717u;

    explicit SimpleCurl3D(float step = DEFAULT_STEP);

    // (N(x, y, z), N(y + 31.416, z - 47.853, x + 12.793),
    //  N(z - 233.145, x - 113.408, y - 185.31)).
    Vector3 potential(float x, float y, float z) const override;
    float potentialComponent(int axis, float x, float y, float z) const override;

    // Gradient noise with the quintic fade; 0 on every lattice point, periodic
    // over 128 cells in each axis, and 0 for a coordinate that is not finite.
    float noise(float x, float y, float z) const;

    // The integer hash behind the tables, and the same mapped to [-1, 1).
    static uint32_t hashBits(uint32_t n);
    static float hashUniform(uint32_t n);

    const Vector3& gradient(int index) const { return gradients[static_cast<std::size_t>(index)]; }
    int32_t permutationEntry(int index) const { return permutation[static_cast<std::size_t>(index)]; }

private:
    void buildTables();

    std::array<Vector3, TABLE_SIZE> gradients;
    std::array<int32_t, TABLE_SIZE> permutation;
};

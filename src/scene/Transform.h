// A node's placement: components, the local matrix built from them and the
// world matrix, with flags that say which components count and what is frozen.
#pragma once

#include "core/Matrix.h"
#include "core/Vector3.h"

#include <cstdint>

class Transform {
public:
    static constexpr uint32_t HAS_TRANSLATION = 0x01;
    static constexpr uint32_t HAS_ROTATION = 0x02;
    static constexpr uint32_t HAS_SCALE = 0x04;
    static constexpr uint32_t HAS_PIVOT = 0x08;
    static constexpr uint32_t LOCAL_CACHED = 0x10;
    static constexpr uint32_t WORLD_CACHED = 0x20;
    static constexpr uint32_t ANIMATED = 0x40;

    // Rebuilds the local matrix from the components chosen by the low four
    // flag bits. Flags 0 leave the matrix alone so an owner may write it directly.
    void updateLocal();
    // World = parent world · local (or local at top level); the world position
    // is the world matrix's translation column.
    void updateWorld(const Transform* parent);

    uint32_t flags = 0;
    Vector3 position{0, 0, 0};
    // x = heading (about Y), y = pitch (about X), z = bank (about Z), radians.
    Vector3 rotation{0, 0, 0};
    Vector3 scale{1, 1, 1};
    Vector3 pivot{0, 0, 0};
    Matrix4 local;
    Vector3 worldPosition{0, 0, 0};
    Matrix4 world;
};

// Local and world matrix rebuilds.
#include "scene/Transform.h"

void Transform::updateLocal()
{
    // Flags that keep only ANIMATED (0x40) also leave the low bits 0, so they reach case 0 and the
    // matrix is left as written; LOCAL_CACHED freezes it whatever the component bits say.
    if (flags == 0 || (flags & LOCAL_CACHED))
        return;
    const Matrix4 t = translation(position);
    // Only the component bits choose the product: 0x41 (animated, translation) takes case 1.
    switch (flags & 0x0F) {
    case 0:
        break;
    case 1:
        local = t;
        break;
    case 2:
        // Rotation and scale alone ignore the position.
        local = rotationHPB(rotation.x, rotation.y, rotation.z);
        break;
    case 3:
        local = t * rotationHPB(rotation.x, rotation.y, rotation.z);
        break;
    case 4:
        local = ::scale(scale);
        break;
    case 5:
        local = t * ::scale(scale);
        break;
    case 7:
        local = t * rotationHPB(rotation.x, rotation.y, rotation.z) * ::scale(scale);
        break;
    default:
        // 6 and every combination with a pivot: the full product.
        local = t * rotationHPB(rotation.x, rotation.y, rotation.z) * ::scale(scale) * translation(-pivot);
        break;
    }
}

void Transform::updateWorld(const Transform* parent)
{
    if (flags & WORLD_CACHED)
        return;
    // The parent's world must already be rebuilt this frame, so callers go parent first; a
    // top-level node's world is just its local matrix.
    world = parent ? parent->world * local : local;
    worldPosition = world.translationPart();
}

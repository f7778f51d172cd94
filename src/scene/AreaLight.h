// A light from a rectangular area; the renderer draws it with its own program.
#pragma once

#include "scene/Light.h"

class AreaLight : public Light {
public:
    AreaLight(const Vector3& colour, float intensity, float range);

    float range;
};

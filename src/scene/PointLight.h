// A light shining in every direction from its position, up to its range.
#pragma once

#include "scene/Light.h"

class PointLight : public Light {
public:
    PointLight(const Vector3& colour, float intensity, float range);

    float range;
};

// A light along a line segment of a length, reaching a radius around it.
#pragma once

#include "scene/Light.h"

class LinearLight : public Light {
public:
    LinearLight(const Vector3& colour, float intensity, float length, float radius);

    float length;
    float radius;
};

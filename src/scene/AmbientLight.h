// A light that reaches every point equally.
#pragma once

#include "scene/Light.h"

class AmbientLight : public Light {
public:
    AmbientLight(const Vector3& colour, float intensity);

};

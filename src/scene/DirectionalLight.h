// A light from one direction: the +z axis of its world matrix.
#pragma once

#include "scene/Light.h"

class DirectionalLight : public Light {
public:
    DirectionalLight(const Vector3& colour, float intensity);

};

// A cone of light along +z: full inside the inner angle, fading to the outer one.
#pragma once

#include "scene/Light.h"

class SpotLight : public Light {
public:
    // cone is the outer half-angle, edge the width of the fade, both radians.
    SpotLight(const Vector3& colour, float intensity, float range, float cone, float edge);

    float range;
    float outerCosine;
    float innerCosine;
};

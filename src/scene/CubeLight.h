// A point light whose colour is looked up in a cube map around it.
#pragma once

#include "scene/Light.h"

class CubeLight : public Light {
public:
    CubeLight(const Vector3& colour, float intensity, float range, const Ref<Texture>& cubeMap = {});

    Ref<Texture> cubeMap;
    float range;
};

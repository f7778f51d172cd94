// CubeLight construction.
#include "scene/CubeLight.h"

// The cubeMap may be empty (the header's default); range is stored unchecked.
CubeLight::CubeLight(const Vector3& colour, float intensity, float lightRange, const Ref<Texture>& cubeTexture)
    : Light(CUBE, colour, intensity), cubeMap(cubeTexture), range(lightRange)
{
}

// CubeLight construction.
#include "scene/CubeLight.h"

CubeLight::CubeLight(const Vector3& colour, float intensity, float lightRange)
    : Light(CUBE, colour, intensity), range(lightRange)
{
}

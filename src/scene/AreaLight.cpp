// AreaLight construction.
#include "scene/AreaLight.h"

// The node kind becomes KIND_LIGHT + AREA (3); range is stored unchecked.
AreaLight::AreaLight(const Vector3& colour, float intensity, float lightRange)
    : Light(AREA, colour, intensity), range(lightRange)
{
}

// PointLight construction.
#include "scene/PointLight.h"

// Range is kept as given; the base gets the POINT type.
PointLight::PointLight(const Vector3& colour, float intensity, float lightRange)
    : Light(POINT, colour, intensity), range(lightRange)
{
}

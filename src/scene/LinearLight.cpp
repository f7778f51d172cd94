// LinearLight construction.
#include "scene/LinearLight.h"

LinearLight::LinearLight(const Vector3& colour, float intensity, float lightLength, float lightRadius)
    : Light(LINEAR, colour, intensity), length(lightLength), radius(lightRadius)
{
}

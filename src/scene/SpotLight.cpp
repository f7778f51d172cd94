// SpotLight construction: the renderer compares cosines, so they are stored.
#include "scene/SpotLight.h"

#include <cmath>

SpotLight::SpotLight(const Vector3& colour, float intensity, float lightRange, float cone, float edge)
    : Light(SPOT, colour, intensity), range(lightRange), outerCosine(std::cos(cone)),
      innerCosine(std::cos(cone - edge))
{
}

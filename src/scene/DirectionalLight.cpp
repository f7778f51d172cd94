// DirectionalLight construction.
#include "scene/DirectionalLight.h"

// DIRECTIONAL is 0, so the node kind is KIND_LIGHT itself.
DirectionalLight::DirectionalLight(const Vector3& colour, float intensity)
    : Light(DIRECTIONAL, colour, intensity)
{
}

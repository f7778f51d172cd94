// AmbientLight construction.
#include "scene/AmbientLight.h"

// The light type goes into the node kind: KIND_LIGHT + AMBIENT, so KIND_LIGHT + 6.
AmbientLight::AmbientLight(const Vector3& colour, float intensity)
    : Light(AMBIENT, colour, intensity)
{
}

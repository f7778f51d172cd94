// Light base construction.
#include "scene/Light.h"

// The type is folded into the kind: SPOT gives KIND_LIGHT + 2, and type() subtracts it back.
Light::Light(Type lightType, const Vector3& lightColour, float lightIntensity)
    : Node(KIND_LIGHT + lightType), colour(lightColour), intensity(lightIntensity)
{
}

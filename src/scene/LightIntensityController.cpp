// LightIntensityController update.
#include "scene/LightIntensityController.h"

#include "scene/Light.h"

LightIntensityController::LightIntensityController(const Ref<Envelope>& intensityEnvelope)
    : intensity(intensityEnvelope)
{
}

void LightIntensityController::update(Node& node, float time)
{
    // Attached to anything but a light, the controller has nothing to drive.
    if (!intensity)
        return;
    if (Light* light = dynamic_cast<Light*>(&node))
        light->setIntensity(intensity->evaluate(time));
}

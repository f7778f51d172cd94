// Animates a light's intensity.
#pragma once

#include "scene/Controller.h"

// Sets a light's intensity from one envelope each update; non-light nodes are ignored.
class LightIntensityController : public Controller {
public:
    LightIntensityController(const Ref<Envelope>& intensityEnvelope);
    void update(Node& node, float time) override;

    Ref<Envelope> intensity;
};

// Turns a node: the scene file's angles turn the other way round from the
// engine's rotation matrices, so all three are negated.
#pragma once

#include "scene/Controller.h"

class RotationController : public Controller {
public:
    RotationController(
        const Ref<Envelope>& headingEnvelope, const Ref<Envelope>& pitchEnvelope, const Ref<Envelope>& bankEnvelope);
    void update(Node& node, float time) override;

    Ref<Envelope> heading, pitch, bank;
};

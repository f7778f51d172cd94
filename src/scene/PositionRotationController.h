// Moves and turns a node in one controller, with the rotation controller's
// negated angles.
#pragma once

#include "scene/Controller.h"

class PositionRotationController : public Controller {
public:
    PositionRotationController(const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope,
        const Ref<Envelope>& zEnvelope, const Ref<Envelope>& headingEnvelope, const Ref<Envelope>& pitchEnvelope,
        const Ref<Envelope>& bankEnvelope);
    void update(Node& node, float time) override;

    Ref<Envelope> x, y, z, heading, pitch, bank;
};

// Moves and turns a camera. A camera looks down its -z axis while the scene
// file's camera looks down +z: the heading is turned half way round, pitch
// and bank are taken as they are.
#pragma once

#include "scene/Controller.h"

class CameraController : public Controller {
public:
    CameraController(const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope, const Ref<Envelope>& zEnvelope,
        const Ref<Envelope>& headingEnvelope, const Ref<Envelope>& pitchEnvelope, const Ref<Envelope>& bankEnvelope);
    void update(Node& node, float time) override;

    Ref<Envelope> x, y, z, heading, pitch, bank;
};

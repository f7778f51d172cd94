// Moves a node: position = (x(t), y(t), z(t)).
#pragma once

#include "scene/Controller.h"

class PositionController : public Controller {
public:
    PositionController(const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope, const Ref<Envelope>& zEnvelope);
    void update(Node& node, float time) override;

    Ref<Envelope> x, y, z;
};

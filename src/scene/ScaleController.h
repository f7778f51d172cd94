// Scales a node: scale = (x(t), y(t), z(t)).
#pragma once

#include "scene/Controller.h"

class ScaleController : public Controller {
public:
    ScaleController(const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope, const Ref<Envelope>& zEnvelope);
    void update(Node& node, float time) override;

    Ref<Envelope> x, y, z;
};

// ScaleController update.
#include "scene/ScaleController.h"

#include "scene/Node.h"

ScaleController::ScaleController(
    const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope, const Ref<Envelope>& zEnvelope)
    : x(xEnvelope)
    , y(yEnvelope)
    , z(zEnvelope)
{
}

void ScaleController::update(Node& node, float time)
{
    // Each scale axis takes its own envelope; Node::update rebuilds the local matrix from the
    // result after all controllers.
    Vector3& scale = node.transform.scale;
    evaluateInto(x, time, scale.x);
    evaluateInto(y, time, scale.y);
    evaluateInto(z, time, scale.z);
}

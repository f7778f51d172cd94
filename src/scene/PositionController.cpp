// PositionController update.
#include "scene/PositionController.h"

#include "scene/Node.h"

PositionController::PositionController(
    const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope, const Ref<Envelope>& zEnvelope)
    : x(xEnvelope)
    , y(yEnvelope)
    , z(zEnvelope)
{
}

void PositionController::update(Node& node, float time)
{
    // Writes straight into the node's transform. Node::update builds the local matrix only after
    // every controller has run.
    Vector3& position = node.transform.position;
    evaluateInto(x, time, position.x);
    evaluateInto(y, time, position.y);
    evaluateInto(z, time, position.z);
}

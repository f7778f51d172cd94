// CameraController update.
#include "scene/CameraController.h"

#include "scene/Node.h"

// Any envelope may be null; update then leaves that component as the node already has it.
CameraController::CameraController(const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope,
    const Ref<Envelope>& zEnvelope, const Ref<Envelope>& headingEnvelope, const Ref<Envelope>& pitchEnvelope,
    const Ref<Envelope>& bankEnvelope)
    : x(xEnvelope)
    , y(yEnvelope)
    , z(zEnvelope)
    , heading(headingEnvelope)
    , pitch(pitchEnvelope)
    , bank(bankEnvelope)
{
}

void CameraController::update(Node& node, float time)
{
    // Position is written in place, so the node's transform changes at once for this frame.
    Vector3& position = node.transform.position;
    evaluateInto(x, time, position.x);
    evaluateInto(y, time, position.y);
    evaluateInto(z, time, position.z);
    Vector3& rotation = node.transform.rotation;
    // Heading is written as pi minus its value: a heading of 0 gives rotation.x near 3.1416, a
    // heading of 1 gives about 2.1416.
    if (heading)
        rotation.x = 3.1415927f - heading->evaluate(time);
    evaluateInto(pitch, time, rotation.y);
    evaluateInto(bank, time, rotation.z);
}

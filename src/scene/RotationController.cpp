// RotationController update.
#include "scene/RotationController.h"

#include "scene/Node.h"

RotationController::RotationController(
    const Ref<Envelope>& headingEnvelope, const Ref<Envelope>& pitchEnvelope, const Ref<Envelope>& bankEnvelope)
    : heading(headingEnvelope)
    , pitch(pitchEnvelope)
    , bank(bankEnvelope)
{
}

void RotationController::update(Node& node, float time)
{
    // Each angle is written with its sign flipped, heading into rotation.x, pitch into y and bank
    // into z, before the local matrix is built.
    Vector3& rotation = node.transform.rotation;
    evaluateNegatedInto(heading, time, rotation.x);
    evaluateNegatedInto(pitch, time, rotation.y);
    evaluateNegatedInto(bank, time, rotation.z);
}

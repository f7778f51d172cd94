// PositionRotationController update.
#include "scene/PositionRotationController.h"

#include "scene/Node.h"

PositionRotationController::PositionRotationController(const Ref<Envelope>& xEnvelope, const Ref<Envelope>& yEnvelope,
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

void PositionRotationController::update(Node& node, float time)
{
    Vector3& position = node.transform.position;
    evaluateInto(x, time, position.x);
    evaluateInto(y, time, position.y);
    evaluateInto(z, time, position.z);
    Vector3& rotation = node.transform.rotation;
    // Heading goes to rotation.x, pitch to y and bank to z, each negated. Together with the
    // identical position code above, this gives the same transform as a PositionController plus a
    // RotationController.
    evaluateNegatedInto(heading, time, rotation.x);
    evaluateNegatedInto(pitch, time, rotation.y);
    evaluateNegatedInto(bank, time, rotation.z);
}

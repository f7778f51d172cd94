// Shape-extrusion paths read from envelopes.
#include "effects/EnvelopeShapeFunctor.h"

EnvelopeShapeFunctor::EnvelopeShapeFunctor(const Ref<Envelope>& positionX, const Ref<Envelope>& positionY,
                                           const Ref<Envelope>& positionZ, const Ref<Envelope>& upX,
                                           const Ref<Envelope>& upY, const Ref<Envelope>& upZ,
                                           const Ref<Envelope>& width, float factor)
    : envelopes{positionX, positionY, positionZ, upX, upY, upZ, width}, widthFactor(factor)
{
}

float EnvelopeShapeFunctor::value(int envelope, float t) const
{
    const Ref<Envelope>& curve = envelopes[envelope];
    // An empty envelope reads as 0, so a functor built without up envelopes gives a zero up
    // vector.
    return curve ? curve->evaluate(t) : 0.0f;
}

void EnvelopeShapeFunctor::evaluate(float t, Vector3& position, Vector3& up, float& width) const
{
    evaluate(t, position, width);
    // The up vector is negated, so up envelopes reading (0, 1, 0) give (0, −1, 0).
    up = {-value(UP_X, t), -value(UP_Y, t), -value(UP_Z, t)};
}

void EnvelopeShapeFunctor::evaluate(float t, Vector3& position, float& width) const
{
    position = {value(POSITION_X, t), value(POSITION_Y, t), value(POSITION_Z, t)};
    // A width envelope reading 0.5 with widthFactor 4 gives a width of 2.
    width = value(WIDTH, t) * widthFactor;
}

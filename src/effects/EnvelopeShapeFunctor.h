// A shape-extrusion path whose position, up vector and width are envelopes.
#pragma once

#include "core/Object.h"
#include "effects/ShapeFunctor.h"
#include "scene/Envelope.h"

class EnvelopeShapeFunctor : public ShapeFunctor {
public:
    // Position (x, y, z), up vector (x, y, z), width; an envelope the caller
    // does not need may be empty, and an empty one reads as 0.
    EnvelopeShapeFunctor(const Ref<Envelope>& positionX, const Ref<Envelope>& positionY,
                         const Ref<Envelope>& positionZ, const Ref<Envelope>& upX, const Ref<Envelope>& upY,
                         const Ref<Envelope>& upZ, const Ref<Envelope>& width, float widthFactor);

    // Position (E0, E1, E2)(t); up vector (-E3, -E4, -E5)(t); width E6(t) x widthFactor.
    void evaluate(float t, Vector3& position, Vector3& up, float& width) const override;
    void evaluate(float t, Vector3& position, float& width) const override;

private:
    enum { POSITION_X, POSITION_Y, POSITION_Z, UP_X, UP_Y, UP_Z, WIDTH, ENVELOPE_COUNT };

    float value(int envelope, float t) const;

    Ref<Envelope> envelopes[ENVELOPE_COUNT];
    float widthFactor;
};

// Divergence-free 3D vector fields built as the curl of a vector potential.
#pragma once

#include "core/Object.h"
#include "core/Vector3.h"

class CurlNoise3D : public Object {
public:
    // The finite-difference step of curl. Smaller steps lose the difference
    // to the single-precision rounding of the potential, larger ones to the
    // truncation of the difference: against a double-precision reference,
    // 2^-9 gives the smallest error for noise with a lattice of 1 (mean 4e-5,
    // at most 3e-4, for curls up to 2.5). Being a power of two, it also keeps
    // the shifted coordinates of points on a grid of 1/16 exact.
    static constexpr float DEFAULT_STEP = 1.0f / 512.0f;

    // A step that is not a positive finite number (0 among them, which
    // would make every difference quotient 0/0) is replaced by DEFAULT_STEP.
    explicit CurlNoise3D(float step = DEFAULT_STEP);

    // The vector potential psi at a point.
    virtual Vector3 potential(float x, float y, float z) const = 0;
    // One component (0 x, 1 y, 2 z) of the potential; fields whose components
    // are separate functions answer without computing the other two.
    virtual float potentialComponent(int axis, float x, float y, float z) const;
    // Moves the field's time on; fields that do not vary in time ignore it.
    virtual void advance(float dt) { currentTime += dt; }

    // The curl of the potential by central differences: twelve evaluations
    // of single potential components.
    Vector3 curl(const Vector3& point) const;

    float time() const { return currentTime; }
    float step() const { return differenceStep; }

private:
    float currentTime = 0.0f;
    float differenceStep;
};

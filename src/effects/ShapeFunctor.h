// A path for shape extrusion: maps a parameter t to a point, an up vector and a width.
#pragma once

#include "core/Vector3.h"

// Not reference counted: the ShapeExtrude it is added to owns it.
class ShapeFunctor {
public:
    virtual ~ShapeFunctor() = default;

    virtual void evaluate(float t, Vector3& position, Vector3& up, float& width) const = 0;
    // The form extrusion uses: the frame comes from the path itself.
    virtual void evaluate(float t, Vector3& position, float& width) const = 0;
};

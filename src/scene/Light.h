// Base of the light nodes: colour and intensity, plus the shadow fields an
// owner may fill. The light's position and direction (+z) come from its
// world matrix.
#pragma once

#include "core/Matrix.h"
#include "core/Vector3.h"
#include "rend/Texture.h"
#include "scene/Node.h"

class Light : public Node {
public:
    enum Type {
        DIRECTIONAL = 0,
        POINT = 1,
        SPOT = 2,
        AREA = 3,
        LINEAR = 4,
        CUBE = 5,
        AMBIENT = 6,
        PROJECTIVE = 7,
    };

    Light(Type type, const Vector3& colour, float intensity);

    Type type() const { return static_cast<Type>(kind - KIND_LIGHT); }
    static bool isLightKind(int kind) { return kind >= KIND_LIGHT && kind <= KIND_LIGHT + PROJECTIVE; }

    void setIntensity(float value) { intensity = value; }

    Vector3 colour;
    float intensity;
    bool castsShadows = false;
    // Bound as "shadowmap" when the light casts shadows.
    Ref<Texture> shadowMap;
    Matrix4 shadowMatrix;
};

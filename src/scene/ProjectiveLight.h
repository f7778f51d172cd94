// A light that projects an image along +z, like a slide projector.
#pragma once

#include "core/Matrix.h"
#include "scene/Light.h"

class ProjectiveLight : public Light {
public:
    // fov is the full projection angle in degrees; cone and edge are radians.
    ProjectiveLight(const Vector3& colour, float intensity, float range, float fov, float cone, float edge,
                    float aspect, const Ref<Texture>& texture = {});

    // Texture matrix = bias · projection · inverse(view · world): maps a
    // view-space point to the light's image, the projected square landing in
    // the middle half of the texture, flipped vertically.
    void updateTextureMatrix(const Matrix4& view);

    float range;
    float fov;
    float outerCosine;
    float innerCosine;
    float aspect;
    // The projected image.
    Ref<Texture> texture;
    Matrix4 textureMatrix;
};

// ProjectiveLight construction and its per-frame texture matrix.
#include "scene/ProjectiveLight.h"

#include <cmath>

ProjectiveLight::ProjectiveLight(const Vector3& colour, float intensity, float lightRange, float fovDegrees,
                                 float cone, float edge, float imageAspect, const Ref<Texture>& image)
    : Light(PROJECTIVE, colour, intensity), range(lightRange), fov(fovDegrees), outerCosine(std::cos(cone)),
      innerCosine(std::cos(cone - edge)), aspect(imageAspect), texture(image)
{
}

void ProjectiveLight::updateTextureMatrix(const Matrix4& view)
{
    const Matrix4 lightFromView = inverse4(view * transform.world);
    // Half the fov converted to radians; a fov of 90 gives c = 1, and an aspect of 2 then makes d
    // = 2.
    const float c = std::tan(fov * 0.5f * 0.017453292f);
    const float d = aspect * c;
    // The near plane sits at 1; the far plane a little past the range.
    const float f = range * 1.1f;
    Matrix4 projection = Matrix4::zero();
    projection(0, 0) = 1.0f / d;
    projection(1, 1) = 1.0f / c;
    // Perspective depth with the near plane at 1 and the far plane at f; a range of 10 gives f =
    // 11, so these entries are -1.2 and -2.2.
    projection(2, 2) = -(f + 1.0f) / (f - 1.0f);
    projection(2, 3) = -2.0f * f / (f - 1.0f);
    projection(3, 2) = -1.0f;
    Matrix4 bias = Matrix4::zero();
    // Scales clip coordinates by 0.25 and offsets them by 0.5, so -1..1 maps to 0.25..0.75; the
    // negative y scale flips the image.
    bias(0, 0) = 0.25f;
    bias(0, 3) = 0.5f;
    bias(1, 1) = -0.25f;
    bias(1, 3) = 0.5f;
    bias(2, 2) = 0.25f;
    bias(2, 3) = 0.5f;
    bias(3, 3) = 1.0f;
    textureMatrix = bias * projection * lightFromView;
}

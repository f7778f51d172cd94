// Light kinds, stored cosines and the projective light's texture matrix.
#include "scene/AmbientLight.h"
#include "scene/AreaLight.h"
#include "scene/CubeLight.h"
#include "scene/DirectionalLight.h"
#include "scene/LinearLight.h"
#include "scene/PointLight.h"
#include "scene/ProjectiveLight.h"
#include "scene/SpotLight.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Light, KindsCarryTheTypeIndex)
{
    const Vector3 white{1, 1, 1};
    const struct {
        Ref<Light> light;
        int kind;
    } cases[] = {
        {new DirectionalLight(white, 1), 0x800}, {new PointLight(white, 1, 2), 0x801},
        {new SpotLight(white, 1, 2, 0.5f, 0.1f), 0x802}, {new AreaLight(white, 1, 2), 0x803},
        {new LinearLight(white, 1, 4, 2), 0x804}, {new CubeLight(white, 1, 2), 0x805},
        {new AmbientLight(white, 1), 0x806}, {new ProjectiveLight(white, 1, 2, 60, 0.5f, 0.1f, 1), 0x807},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.light->kind, c.kind);
        EXPECT_EQ(c.light->type(), c.kind - 0x800);
        EXPECT_TRUE(Light::isLightKind(c.light->kind));
        EXPECT_FALSE(c.light->castsShadows);
    }
    EXPECT_FALSE(Light::isLightKind(0x808));
    EXPECT_FALSE(Light::isLightKind(0x101));
}

TEST(Light, ConstructorsKeepTheirFields)
{
    PointLight point({0.1f, 0.2f, 0.3f}, 2.0f, 7.0f);
    EXPECT_EQ(point.colour, Vector3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(point.intensity, 2.0f);
    EXPECT_EQ(point.range, 7.0f);
    LinearLight linear({1, 1, 1}, 1.0f, 6.0f, 3.0f);
    EXPECT_EQ(linear.length, 6.0f);
    EXPECT_EQ(linear.radius, 3.0f);
    point.setIntensity(0.5f);
    EXPECT_EQ(point.intensity, 0.5f);
}

TEST(Light, SpotAndProjectiveCosines)
{
    SpotLight spot({1, 1, 1}, 1, 10, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(spot.outerCosine, std::cos(0.5f));
    EXPECT_FLOAT_EQ(spot.innerCosine, std::cos(0.4f));
    ProjectiveLight projector({1, 1, 1}, 1, 10, 57.29578f, 1.0f, 0.25f, 1.5f);
    EXPECT_FLOAT_EQ(projector.outerCosine, std::cos(1.0f));
    EXPECT_FLOAT_EQ(projector.innerCosine, std::cos(0.75f));
    EXPECT_FLOAT_EQ(projector.fov, 57.29578f);
    EXPECT_FLOAT_EQ(projector.aspect, 1.5f);
}

TEST(Light, ProjectiveTextureMatrixMapsTheAxisToTheCentre)
{
    ProjectiveLight light({1, 1, 1}, 1, 10, 90, 0.5f, 0.1f, 2.0f);
    light.transform.flags = Transform::HAS_TRANSLATION | Transform::HAS_ROTATION;
    light.transform.position = {3, -1, 2};
    light.transform.rotation = {0.7f, 0.3f, -0.2f};
    light.update(0);
    // The view is the inverse of the light's world matrix: view space is light space.
    const Matrix4 view = inverse4(light.transform.world);
    light.updateTextureMatrix(view);

    const auto project = [&](float x, float y, float z, float out[3]) {
        const float in[4] = {x, y, z, 1};
        float clip[4];
        transform4(light.textureMatrix, in, clip);
        for (int i = 0; i < 3; ++i)
            out[i] = clip[i] / clip[3];
    };
    float centre[3];
    project(0, 0, -1, centre);
    EXPECT_NEAR(centre[0], 0.5f, 1e-4f);
    EXPECT_NEAR(centre[1], 0.5f, 1e-4f);
    // The near plane sits at 1: depth lands on the low end of the middle half.
    EXPECT_NEAR(centre[2], 0.25f, 1e-4f);

    // 90 degrees with aspect 2: the edge of the image at depth 1 is x = ±2, y = ±1,
    // landing on the middle half of the texture, y flipped.
    float corner[3];
    project(2, 1, -1, corner);
    EXPECT_NEAR(corner[0], 0.75f, 1e-4f);
    EXPECT_NEAR(corner[1], 0.25f, 1e-4f);
}

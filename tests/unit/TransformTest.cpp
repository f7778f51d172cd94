// Local matrices chosen by the component flags, and world matrices.
#include "scene/Transform.h"

#include <gtest/gtest.h>

namespace {
void expectNear(const Matrix4& actual, const Matrix4& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

// Every component gets distinct values, so a term missing from a local matrix changes the result.
Transform filled(uint32_t flags)
{
    Transform transform;
    transform.flags = flags;
    transform.position = {1, 2, 3};
    transform.rotation = {0.3f, 0.2f, 0.1f};
    transform.scale = {2, 3, 4};
    transform.pivot = {0.5f, -0.5f, 1.5f};
    return transform;
}
}

// Bits 1, 2 and 4 pick translation, rotation and scale, in t, r, s order. The value 6, and any
// value with bit 8 set, give the full product with the pivot, even where the t or s bits are
// clear.
TEST(Transform, LocalMatrixByTheLowFourBits)
{
    const Matrix4 t = translation({1, 2, 3});
    const Matrix4 r = rotationHPB(0.3f, 0.2f, 0.1f);
    const Matrix4 s = scale({2, 3, 4});
    // The pivot {0.5, -0.5, 1.5} negated, applied first as the rightmost factor.
    const Matrix4 q = translation({-0.5f, 0.5f, -1.5f});
    const Matrix4 full = t * r * s * q;
    const struct {
        uint32_t flags;
        Matrix4 expected;
    } cases[] = {
        {1, t},    {2, r},     {3, t * r},  {4, s},     {5, t * s},  {6, full},   {7, t * r * s}, {8, full},
        {9, full}, {10, full}, {11, full}, {12, full}, {13, full}, {14, full}, {15, full},
        // The upper bits do not change the formula.
        {Transform::ANIMATED | 3, t * r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Transform transform = filled(c.flags);
        transform.updateLocal();
        expectNear(transform.local, c.expected);
    }
}

TEST(Transform, FlagsZeroOrCachedKeepAMatrixWrittenDirectly)
{
    const Matrix4 written = translation({9, 8, 7});
    // Flags 0, or LOCAL_CACHED with or without the low bits, leave a local matrix set by hand
    // untouched by updateLocal.
    for (uint32_t flags : {0u, Transform::LOCAL_CACHED | 7u, Transform::LOCAL_CACHED}) {
        SCOPED_TRACE(flags);
        Transform transform = filled(flags);
        transform.local = written;
        transform.updateLocal();
        EXPECT_EQ(transform.local, written);
    }
}

TEST(Transform, WorldIsParentWorldTimesLocal)
{
    Transform parent = filled(7);
    parent.updateLocal();
    // Without a parent, the world matrix is the local one.
    parent.updateWorld(nullptr);
    EXPECT_EQ(parent.world, parent.local);
    EXPECT_EQ(parent.worldPosition, Vector3(1, 2, 3));

    Transform child;
    child.flags = Transform::HAS_TRANSLATION;
    child.position = {0, 0, 1};
    child.updateLocal();
    child.updateWorld(&parent);
    expectNear(child.world, parent.world * child.local);
    // World position is read from elements 3, 7 and 11, the translation column.
    EXPECT_FLOAT_EQ(child.worldPosition.x, child.world[3]);
    EXPECT_FLOAT_EQ(child.worldPosition.y, child.world[7]);
    EXPECT_FLOAT_EQ(child.worldPosition.z, child.world[11]);

    const Matrix4 frozen = child.world;
    // With WORLD_CACHED set, updateWorld keeps the old world matrix even though the local matrix
    // has moved.
    child.flags |= Transform::WORLD_CACHED;
    child.position = {5, 5, 5};
    child.updateLocal();
    child.updateWorld(&parent);
    EXPECT_EQ(child.world, frozen);
}

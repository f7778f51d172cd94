// Gathering a tree's lights, their order by type and shadow flag, and the
// per-type ranges the light pass draws from.
#include "deferred/LightVertex.h"

#include "scene/AmbientLight.h"
#include "scene/DirectionalLight.h"
#include "scene/Group.h"
#include "scene/PointLight.h"
#include "scene/SpotLight.h"

#include <gtest/gtest.h>

namespace {
Ref<Light> spot(bool shadowed, const char* name)
{
    Ref<Light> light(new SpotLight({1, 1, 1}, 1, 5, 0.5f, 0.1f));
    light->castsShadows = shadowed;
    light->name = name;
    return light;
}

void addChild(Node* parent, Node* child)
{
    if (parent->firstChild)
        Node::addSibling(parent->firstChild.get(), child, true);
    else
        Node::insertChild(parent, child);
}

std::vector<std::string> names(const std::vector<Light*>& lights)
{
    std::vector<std::string> list;
    for (const Light* light : lights)
        list.push_back(light->name);
    return list;
}
} // namespace

TEST(LightRanges, GatheredInTreeOrderThenSortedByTypeWithShadowedLast)
{
    // root -> [group -> (spot "b" shadowed, point "p")], ambient "a", spot "c";
    // then a top-level sibling chain: directional "d", spot "e".
    Ref<Node> root(new Group());
    Ref<Node> group(new Group());
    Ref<Light> b = spot(true, "b"), c = spot(false, "c"), e = spot(false, "e");
    Ref<Light> p(new PointLight({1, 1, 1}, 1, 2));
    p->name = "p";
    Ref<Light> a(new AmbientLight({1, 1, 1}, 0.1f));
    a->name = "a";
    Ref<Light> d(new DirectionalLight({1, 1, 1}, 1));
    d->name = "d";
    addChild(root.get(), group.get());
    addChild(group.get(), b.get());
    addChild(group.get(), p.get());
    addChild(root.get(), a.get());
    addChild(root.get(), c.get());
    Node::addSibling(root.get(), d.get(), true);
    Node::addSibling(root.get(), e.get(), true);

    std::vector<Light*> lights = gatherLights(root.get());
    EXPECT_EQ(names(lights), (std::vector<std::string>{"b", "p", "a", "c", "d", "e"}));
    sortLights(lights);
    EXPECT_EQ(names(lights), (std::vector<std::string>{"d", "p", "c", "e", "b", "a"}));

    const LightRanges ranges = lightRanges(lights);
    // Types 3 to 5 have no light: their ranges are empty and start where the
    // ambient light does; projective (7) starts at the end.
    const int expectedStart[9] = {0, 1, 2, 5, 5, 5, 5, 6, 6};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(ranges.start[k], expectedStart[k]) << "type " << k;
    const int expectedShadowed[8] = {-1, -1, 2, -1, -1, -1, -1, -1};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(ranges.firstShadowed[k], expectedShadowed[k]) << "type " << k;
}

TEST(LightRanges, TypesWithoutLightsAreEmptyAtEitherEnd)
{
    // Only ambient lights: every earlier type starts at 0, every later one at the end.
    Ref<Light> a(new AmbientLight({1, 1, 1}, 0.1f));
    Ref<Light> b(new AmbientLight({1, 1, 1}, 0.2f));
    std::vector<Light*> lights = {a.get(), b.get()};
    sortLights(lights);
    const LightRanges ranges = lightRanges(lights);
    for (int k = 0; k <= Light::AMBIENT; ++k)
        EXPECT_EQ(ranges.start[k], 0) << "type " << k;
    for (int k = Light::PROJECTIVE; k <= 8; ++k)
        EXPECT_EQ(ranges.start[k], 2) << "type " << k;

    const LightRanges none = lightRanges({});
    for (int k = 0; k <= 8; ++k)
        EXPECT_EQ(none.start[k], 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(none.firstShadowed[k], -1);
}

TEST(LightRanges, OnlyLightKindsAreGathered)
{
    // A node whose kind has the light bit but names no light type is not a light.
    Ref<Node> root(new Group());
    Ref<Node> odd(new Group());
    odd->kind = 0x808;
    Ref<Light> p(new PointLight({1, 1, 1}, 1, 2));
    addChild(root.get(), odd.get());
    addChild(root.get(), p.get());
    const std::vector<Light*> lights = gatherLights(root.get());
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0], p.get());
    EXPECT_TRUE(gatherLights(nullptr).empty());
}

// The six controllers: which components they write and with which signs.
#include "scene/CameraController.h"
#include "scene/Group.h"
#include "scene/LightIntensityController.h"
#include "scene/PointLight.h"
#include "scene/PositionController.h"
#include "scene/PositionRotationController.h"
#include "scene/RotationController.h"
#include "scene/ScaleController.h"

#include <gtest/gtest.h>

namespace {
// value + time: every channel gets a distinct slope so mixed-up envelopes show.
Ref<Envelope> ramp(float value)
{
    // Keys at time 0 with value v and time 1 with value v + 1, linear, so at t = 0.5 every channel
    // reads v + 0.5.
    Ref<Envelope> envelope(new Envelope());
    EnvelopeKey a(value, 0), b(value + 1, 1);
    a.shape = b.shape = EnvelopeKey::LINEAR;
    envelope->addKey(a);
    envelope->addKey(b);
    return envelope;
}

void expectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}
}

TEST(Controller, ComponentsAndSigns)
{
    // A sentinel: any component a controller must not write still reads -9 afterwards.
    const Vector3 untouched{-9, -9, -9};
    const struct {
        const char* name;
        Ref<Controller> controller;
        Vector3 position, rotation, scale;
    } cases[] = {
        {"position", new PositionController(ramp(1), ramp(2), ramp(3)), {1.5f, 2.5f, 3.5f}, untouched, untouched},
        {"rotation", new RotationController(ramp(1), ramp(2), ramp(3)), untouched, {-1.5f, -2.5f, -3.5f}, untouched},
        {"scale", new ScaleController(ramp(1), ramp(2), ramp(3)), untouched, untouched, {1.5f, 2.5f, 3.5f}},
        {"position and rotation",
         new PositionRotationController(ramp(1), ramp(2), ramp(3), ramp(4), ramp(5), ramp(6)),
         {1.5f, 2.5f, 3.5f},
         {-4.5f, -5.5f, -6.5f},
         untouched},
        // The camera turns half way round on the heading and keeps pitch and bank.
        {"camera",
         new CameraController(ramp(1), ramp(2), ramp(3), ramp(4), ramp(5), ramp(6)),
         {1.5f, 2.5f, 3.5f},
         {3.1415927f - 4.5f, 5.5f, 6.5f},
         untouched},
    };
    // Every case runs at t = 0.5, so ramp(n) gives n + 0.5; the rotation controller is expected to
    // negate all three angles, the camera only the heading, taken from pi.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Group node;
        node.transform.position = node.transform.rotation = node.transform.scale = untouched;
        c.controller->update(node, 0.5f);
        expectNear(node.transform.position, c.position);
        expectNear(node.transform.rotation, c.rotation);
        expectNear(node.transform.scale, c.scale);
    }
}

TEST(Controller, MissingEnvelopeLeavesItsComponent)
{
    Group node;
    node.transform.position = {7, 8, 9};
    node.transform.rotation = {1, 2, 3};
    // Only the y envelope is present: x and z keep 7 and 9 and y becomes 0 + 0.5.
    PositionController({}, ramp(0), {}).update(node, 0.5f);
    expectNear(node.transform.position, {7, 0.5f, 9});
    // Without a heading envelope, rotation.x keeps 1 rather than receiving the camera's pi-based
    // heading; only y becomes 0.25.
    CameraController({}, {}, {}, {}, ramp(0), {}).update(node, 0.25f);
    expectNear(node.transform.rotation, {1, 0.25f, 3});
    // With no envelopes at all, nothing changes.
    RotationController({}, {}, {}).update(node, 1.0f);
    expectNear(node.transform.rotation, {1, 0.25f, 3});
}

TEST(Controller, LightIntensityFromTheFirstUpdate)
{
    Ref<PointLight> light(new PointLight({1, 1, 1}, 0.0f, 5.0f));
    light->addController(Ref<Controller>(new LightIntensityController(ramp(2))));
    // One update at 0.5 through ramp(2) gives 2.5, whatever the intensity set at construction.
    light->update(0.5f);
    EXPECT_FLOAT_EQ(light->intensity, 2.5f);

    // On a node that is not a light there is nothing to drive.
    Group group;
    LightIntensityController(ramp(2)).update(group, 0.5f);
    // An empty envelope leaves the intensity at its last value.
    LightIntensityController({}).update(*light, 0.0f);
    EXPECT_FLOAT_EQ(light->intensity, 2.5f);
}

TEST(Controller, ReservedHooksAnswerTrue)
{
    // Both hooks are expected to answer true even when given nullptr, on a controller and on a
    // node alike.
    PositionController controller({}, {}, {});
    EXPECT_TRUE(controller.onReservedA(nullptr));
    EXPECT_TRUE(controller.onReservedB(nullptr));
    Group node;
    EXPECT_TRUE(node.onReservedA(nullptr));
    EXPECT_TRUE(node.onReservedB(nullptr));
}

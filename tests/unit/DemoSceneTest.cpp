// The demo's scene file read through the engine's LightWave reader: its
// cameras and lights, keys on beats, and, beat by beat with the settings'
// camera and lens envelopes, where the current camera stands and what it sees.
#include "content/LightwaveSceneLoader.h"

#include "PartSettings.h"

#include "core/Matrix.h"
#include "scene/DirectionalLight.h"
#include "scene/Group.h"
#include "scene/LinearLight.h"
#include "scene/ProjectiveLight.h"
#include "scene/SpotLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string DATA = std::string(NOCTURNE_SOURCE_DIR) + "/data/";
constexpr float DEMO_END = 312.0f;
constexpr float ASPECT = 16.0f / 9.0f;

// The layout every part of the content shares.
constexpr float FOLIAGE_TOP = 3.5f;
constexpr float STAR_HEIGHT = 3.65f;
constexpr float MESSAGE_HEIGHT = 4.3f;
constexpr float GIFT_RING = 2.12f;

float foliageRadius(float y)
{
    return 0.01f + 0.79f * (FOLIAGE_TOP - std::clamp(y, 0.2f, FOLIAGE_TOP)) / 3.3f;
}

class DemoScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        loader = new LightwaveSceneLoader(160.0f);
        ASSERT_TRUE(loader->open(DATA + "scenes/orn.lwz"));
        const std::string problem = settings.read(DATA + "spireholm.dat");
        ASSERT_EQ(problem, "");
        root = new Group();
        loader->createCameras(root, cameras, 45.0f, 0.25f, 256.0f);
    }

    // The camera the part shows at a beat, moved and shaped as the part does it.
    Camera& cameraAt(float beat)
    {
        const int count = static_cast<int>(cameras.size());
        const int index = std::clamp(static_cast<int>(std::floor(settings.camera().evaluate(beat))), 0, count - 1);
        Camera& camera = *cameras[static_cast<size_t>(index)];
        camera.update(settings.animationTime(beat));
        camera.setFov(settings.fieldOfView(beat));
        camera.setAspect(ASPECT);
        return camera;
    }

    // Normalised device coordinates of a world point, or false behind the camera.
    static bool project(const Camera& camera, const Vector3& point, float& x, float& y)
    {
        const Matrix4 clip = multiply(camera.projection, camera.view);
        const float in[4] = {point.x, point.y, point.z, 1.0f};
        float out[4];
        transform4(clip, in, out);
        if (out[3] <= camera.nearPlane)
            return false;
        x = out[0] / out[3];
        y = out[1] / out[3];
        return true;
    }

    static bool inFrame(const Camera& camera, const Vector3& point, float margin = 1.0f)
    {
        float x, y;
        return project(camera, point, x, y) && std::fabs(x) <= margin && std::fabs(y) <= margin;
    }

    Ref<LightwaveSceneLoader> loader;
    PartSettings settings;
    Ref<Node> root;
    std::vector<Ref<Camera>> cameras;
};
}

TEST_F(DemoScene, CamerasAndLightsOfTheKindsThePartDraws)
{
    EXPECT_EQ(cameras.size(), 10u);
    // Every camera the settings pick exists.
    for (const EnvelopeKey* key = settings.camera().firstKey(); key; key = key->next) {
        EXPECT_GE(key->value, 0.0f);
        EXPECT_LT(key->value, static_cast<float>(cameras.size())) << "at beat " << key->time;
    }

    Ref<Node> lights(new Group());
    EXPECT_EQ(loader->createLights(lights), 6);
    std::map<std::string, int> kinds;
    const Node* moon = nullptr;
    const Node* tube = nullptr;
    std::vector<const Node*> spots;
    for (const Node* node = lights->nextSibling.get(); node; node = node->nextSibling.get()) {
        const_cast<Node*>(node)->update(192.0f);
        if (dynamic_cast<const DirectionalLight*>(node)) {
            ++kinds["directional"];
            moon = node;
        } else if (dynamic_cast<const SpotLight*>(node)) {
            ++kinds["spot"];
            spots.push_back(node);
        } else if (dynamic_cast<const LinearLight*>(node)) {
            ++kinds["linear"];
            tube = node;
        } else if (dynamic_cast<const ProjectiveLight*>(node)) {
            ++kinds["projective"];
            spots.push_back(node);
        }
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"directional", 1}, {"linear", 1}, {"projective", 1}, {"spot", 3}}));
    // A light shines along the third column of its world matrix.
    auto direction = [](const Node* node) {
        const Matrix4& w = node->transform.world;
        return Vector3{w(0, 2), w(1, 2), w(2, 2)};
    };
    ASSERT_TRUE(moon && tube);
    EXPECT_LT(direction(moon).y, -0.5f) << "the moon shines down";
    EXPECT_GT(direction(tube).y, 0.99f) << "the tube runs up the trunk";
    EXPECT_NEAR(tube->transform.worldPosition.y, 0.2f, 1e-4f);
    // Every spot and the projector points at the tree: its beam passes
    // within half a unit of the trunk's axis.
    for (const Node* spot : spots) {
        const Vector3 p = spot->transform.worldPosition;
        const Vector3 d = direction(spot);
        const float along = -(p.x * d.x + p.z * d.z) / std::max(1e-6f, d.x * d.x + d.z * d.z);
        const float missX = p.x + along * d.x, missZ = p.z + along * d.z;
        EXPECT_LT(std::hypot(missX, missZ), 0.5f) << spot->name;
        EXPECT_GT(p.y + along * d.y, -0.5f) << spot->name << " aims below the ground";
    }

    for (const SceneItem& item : loader->items()) {
        if (item.kind == SceneItem::LIGHT && item.lightType == 5) {
            EXPECT_EQ(item.projectorImage, "pointlight");
        }
    }
}

TEST_F(DemoScene, EveryKeyFallsOnABeat)
{
    int keys = 0;
    for (const SceneItem& item : loader->items()) {
        std::vector<const Envelope*> envelopes;
        for (const Ref<Envelope>& channel : item.channels)
            if (channel)
                envelopes.push_back(channel.get());
        if (item.intensityEnvelope)
            envelopes.push_back(item.intensityEnvelope.get());
        for (const Envelope* envelope : envelopes)
            for (const EnvelopeKey* key = envelope->firstKey(); key; key = key->next) {
                ++keys;
                EXPECT_NEAR(key->time, std::round(key->time), 1e-3f) << item.name;
                EXPECT_GE(key->time, 0.0f);
                EXPECT_LE(key->time, DEMO_END);
            }
    }
    EXPECT_GT(keys, 500);
}

// Beat by beat the current camera stays clear of the set and sees the tree;
// the messages are seen from the front, and shown for most of their time.
TEST_F(DemoScene, CamerasFrameTheSetThroughTheDemo)
{
    int messageOneSeen = 0, messageOneBeats = 0, messageTwoSeen = 0, messageTwoBeats = 0, giftsSeen = 0, giftBeats = 0;
    for (float beat = 0.0f; beat < DEMO_END; beat += 0.25f) {
        Camera& camera = cameraAt(beat);
        const Vector3 eye = camera.transform.position;
        const float radius = std::hypot(eye.x, eye.z);
        std::ostringstream at;
        at << "beat " << beat << ", camera at " << eye.x << " " << eye.y << " " << eye.z;

        EXPECT_GT(eye.y, 0.3f) << at.str();
        if (eye.y < STAR_HEIGHT + 0.5f) {
            EXPECT_GT(radius, foliageRadius(eye.y) + 1.0f) << "inside the tree: " << at.str();
        }
        for (int k = 0; k < 4; ++k) {
            const float* base = settings.twisterPosition[k];
            const float* params = settings.twisterParams[k];
            if (eye.y < base[1] + params[0] + 0.5f) {
                EXPECT_GT(std::hypot(eye.x - base[0], eye.z - base[2]), 0.5f * params[1] + 0.7f)
                    << "in twister " << k << ": " << at.str();
            }
        }
        if (beat >= 188.0f && eye.y < 1.2f) {
            EXPECT_GT(std::fabs(radius - GIFT_RING), 0.6f) << "among the gifts: " << at.str();
        }

        // Some part of the tree, from its foot to the star, is in the picture.
        bool treeSeen = false;
        for (float y = 0.25f; y <= STAR_HEIGHT && !treeSeen; y += 0.25f)
            treeSeen = inFrame(camera, {0.0f, y, 0.0f}, 0.9f);
        EXPECT_TRUE(treeSeen) << at.str();

        // The lettering faces +z: a camera that sees it stands in front of it.
        const bool messageShown = beat >= 64.0f && beat != 119.0f;
        const bool messageInFrame = inFrame(camera, {0.0f, MESSAGE_HEIGHT, 0.0f});
        if (messageShown && messageInFrame) {
            EXPECT_GT(eye.z, 1.0f) << "the message seen from behind: " << at.str();
        }
        if (beat >= 64.0f && beat < 119.0f) {
            ++messageOneBeats;
            messageOneSeen += messageInFrame;
        } else if (beat > 119.0f && beat < 188.0f) {
            ++messageTwoBeats;
            messageTwoSeen += messageInFrame;
        }
        if (beat >= 188.0f && beat < 192.0f) {
            ++giftBeats;
            bool gifts = false;
            for (int i = 0; i < 32 && !gifts; ++i) {
                const float a = static_cast<float>(i) * 6.2831853f / 32.0f;
                gifts = inFrame(camera, {GIFT_RING * std::sin(a), 0.5f, GIFT_RING * std::cos(a)}, 0.8f);
            }
            giftsSeen += gifts;
        }
    }
    std::printf("message 1 in the picture %d of %d quarter beats, message 2 %d of %d\n", messageOneSeen,
                messageOneBeats, messageTwoSeen, messageTwoBeats);
    EXPECT_GE(messageOneSeen * 10, messageOneBeats * 6) << messageOneSeen << " of " << messageOneBeats;
    EXPECT_GE(messageTwoSeen * 10, messageTwoBeats * 5) << messageTwoSeen << " of " << messageTwoBeats;
    EXPECT_EQ(giftsSeen, giftBeats);
}

// The opening is a long lens on the whole tree, star and foot in the frame;
// the cut points match the music's phrases.
TEST_F(DemoScene, TheTreeOpensWholeAndCutsFallOnPhrases)
{
    for (float beat : {0.0f, 16.0f, 31.0f}) {
        Camera& camera = cameraAt(beat);
        for (float height : {0.2f, STAR_HEIGHT}) {
            float x, y;
            ASSERT_TRUE(project(camera, {0.0f, height, 0.0f}, x, y));
            EXPECT_LT(std::abs(x), 0.2f) << "beat " << beat << ", height " << height;
            EXPECT_LT(std::abs(y), 0.95f) << "beat " << beat << ", height " << height;
        }
        EXPECT_FLOAT_EQ(camera.fov, 24.0f);
    }
    EXPECT_FLOAT_EQ(cameraAt(80.0f).fov, 45.0f);
    for (const EnvelopeKey* key = settings.camera().firstKey(); key; key = key->next)
        EXPECT_EQ(std::fmod(key->time, 8.0f), 0.0f) << "a cut inside a two-bar phrase at beat " << key->time;
}

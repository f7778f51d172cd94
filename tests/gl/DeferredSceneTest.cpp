// The deferred renderer against the real driver, with the render targets and
// programs of data/demo.xml: initiation and its failures, the light list and
// its draws as recorded, the light buffer as GL holds it, and the lit
// picture of a small scene (a floor, a box and lights of every type) read
// back and checked against what each light should reach.
//
// Reference pictures (320 x 180) live in tests/gl/reference/; a render
// matches when no channel differs by more than 8 levels of 255 and at most
// 0.5% of the pixels by more than 2. A run whose picture differs writes the
// actual picture and a difference picture to <build>/test-output/deferred/.
// After a change that is meant to alter the pictures, regenerate them with
//   NOCTURNE_UPDATE_REFERENCES=1 build/release/tests/gl_DeferredSceneTest --gtest_filter='*Reference*:*Shadow*'
// (under `source scripts/display.sh; with_display ...` without a display).
#include "deferred/DeferredScene.h"

#include "content/Registry.h"
#include "post/BlitEngine.h"
#include "core/Log.h"
#include "rend/Device.h"
#include "rend/ImageEncoder.h"
#include "rend/PNGLoader.h"
#include "rend/Texture2D.h"
#include "rend/TextureCube.h"
#include "scene/AmbientLight.h"
#include "scene/AreaLight.h"
#include "scene/CubeLight.h"
#include "scene/DirectionalLight.h"
#include "scene/Group.h"
#include "scene/LinearLight.h"
#include "scene/PointLight.h"
#include "scene/ProjectiveLight.h"
#include "scene/SpotLight.h"
#include "timeline/Timeline.h"

#include "DeferredContent.h"
#include "DeviceFixture.h"
#include "GLRecorder.h"
#include "ProgramLinking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 180;
constexpr float PI = 3.14159265f;

// A deferred scene whose tree the test hands it.
class TestScene : public DeferredScene {
public:
    Ref<Node> tree;
    Ref<Scene> buildScene() override { return tree ? Ref<Scene>(new Scene(tree)) : Ref<Scene>(); }
};

void addChild(Node* parent, Node* child)
{
    if (parent->firstChild)
        Node::addSibling(parent->firstChild.get(), child, true);
    else
        Node::insertChild(parent, child);
}

void place(Node& node, const Vector3& position, const Vector3& rotation = {})
{
    node.transform.flags = Transform::HAS_TRANSLATION | Transform::HAS_ROTATION;
    node.transform.position = position;
    node.transform.rotation = rotation;
}

// Pitch that turns a light's +z axis straight down.
const Vector3 POINTING_DOWN{0, -PI / 2, 0};

struct Pixel {
    float r, g, b;
    float sum() const { return r + g + b; }
};

struct Picture {
    std::vector<float> rgba;
    Pixel at(int x, int y) const
    {
        const size_t i = (size_t(y) * WIDTH + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

const std::filesystem::path& outputFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::path(NOCTURNE_BINARY_DIR) / "test-output" / "deferred";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}


// Compares the picture, tone-mapped to 8 bits, with its reference: no
// channel may differ by more than 8 levels, and at most 0.5% of the pixels by
// more than 2 (room for another Mesa's rounding, none for a changed light).
// The picture is always written for viewing; a failing one is written again
// as "_actual" beside its "_difference" (eight times the difference).
void compareWithReference(const std::string& name, const Picture& picture)
{
    const Image actual = toneMapped(picture.rgba, WIDTH, HEIGHT);
    ImageEncoder::savePNG((outputFolder() / (name + ".png")).string(), actual);
    const std::filesystem::path reference =
        std::filesystem::path(NOCTURNE_SOURCE_DIR) / "tests/gl/reference" / ("deferred_" + name + ".png");
    if (std::getenv("NOCTURNE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(ImageEncoder::savePNG(reference.string(), actual));
        return;
    }
    const std::optional<Image> expected = PNGLoader().loadImage(reference.string());
    ASSERT_TRUE(expected) << "no reference " << reference << " (see the top of this file)";
    ASSERT_EQ(expected->width, WIDTH);
    ASSERT_EQ(expected->height, HEIGHT);
    ASSERT_EQ(expected->components, 3);
    Image difference = toneMapped(std::vector<float>(size_t(WIDTH) * HEIGHT * 4, 0.0f), WIDTH, HEIGHT);
    int largest = 0, beyondTwo = 0;
    for (size_t i = 0; i < actual.byteCount(); i += 3) {
        int pixelLargest = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(actual.pixels[i + c]) - int(expected->pixels[i + c]));
            pixelLargest = std::max(pixelLargest, d);
            difference.pixels[i + c] = uint8_t(std::min(255, d * 8));
        }
        largest = std::max(largest, pixelLargest);
        beyondTwo += pixelLargest > 2;
    }
    const bool same = largest <= 8 && beyondTwo <= WIDTH * HEIGHT / 200;
    std::filesystem::remove(outputFolder() / (name + "_actual.png"));
    std::filesystem::remove(outputFolder() / (name + "_difference.png"));
    if (!same) {
        ImageEncoder::savePNG((outputFolder() / (name + "_actual.png")).string(), actual);
        ImageEncoder::savePNG((outputFolder() / (name + "_difference.png")).string(), difference);
    }
    EXPECT_TRUE(same) << name << ": largest difference " << largest << " levels, " << beyondTwo
                      << " pixels beyond 2; see " << outputFolder().string();
}

class DeferredSceneTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        content = std::make_unique<DeferredContent>(NOCTURNE_SOURCE_DIR, WIDTH, HEIGHT);
        ASSERT_TRUE(content->loaded()) << "the deferred section of data/demo.xml did not load";
        // Grey floor, red bumpy box; the textures the light programs and
        // projective lights bind by name.
        const auto grey = [](int, int) { return std::array<uint8_t, 4>{180, 180, 180, 255}; };
        const auto black = [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 255}; };
        const auto flat = [](int, int) { return std::array<uint8_t, 4>{128, 128, 255, 255}; };
        floorTextures = {makeTexture(4, 4, grey), makeTexture(4, 4, black), makeTexture(4, 4, flat)};
        const auto red = [](int, int) { return std::array<uint8_t, 4>{210, 70, 60, 255}; };
        const auto shiny = [](int, int) { return std::array<uint8_t, 4>{160, 160, 160, 255}; };
        // Raised rows of bricks: the normal tilts up and down along v.
        const auto bricks = [](int, int y) {
            const float slope = std::sin(float(y) / 16.0f * 2.0f * PI) * 0.5f;
            return std::array<uint8_t, 4>{128, uint8_t(128 + slope * 127), uint8_t(128 + 127 * std::sqrt(1 - slope * slope)),
                                          255};
        };
        boxTextures = {makeTexture(16, 16, red), makeTexture(4, 4, shiny), makeTexture(16, 16, bricks)};
        textureRegistry().add("pointlight", makeTexture(16, 16, [](int x, int y) {
            const bool bright = ((x / 4) + (y / 4)) % 2 == 0;
            return std::array<uint8_t, 4>{255, uint8_t(bright ? 255 : 90), uint8_t(bright ? 200 : 40), 255};
        }));
        Ref<TextureCube> cube(new TextureCube());
        cube->create(4, 4, FormatRGBA8888);
        cube->bind();
        const uint8_t faceColours[6][4] = {{255, 60, 60, 255},  {60, 255, 60, 255},  {60, 60, 255, 255},
                                           {255, 255, 60, 255}, {60, 255, 255, 255}, {255, 60, 255, 255}};
        for (int face = 0; face < 6; ++face) {
            std::vector<uint8_t> texels;
            for (int i = 0; i < 16; ++i)
                texels.insert(texels.end(), faceColours[face], faceColours[face] + 4);
            cube->uploadData(texels.data(), face);
        }
        cube->unbind();
        textureRegistry().add("cubemaps/viruslight", Ref<Texture>(cube.get()));

        MeshData floor;
        floor.addQuad({-4, 0, 4}, {8, 0, 0}, {0, 0, -8}, 4);
        floorMesh = uploadMesh(floor);
        MeshData box;
        box.addBox({0.9f, 0.5f, -0.6f}, {0.5f, 0.5f, 0.5f});
        boxMesh = uploadMesh(box);
    }

    // What holds GL objects goes before the device and its context.
    void TearDown() override
    {
        if (scene.programs.size() || scene.scene)
            scene.terminate();
        scene.postChain.reset();
        scene.tree.reset();
        camera.reset();
        floorMesh.reset();
        boxMesh.reset();
        floorTextures.clear();
        boxTextures.clear();
        content.reset();
        DeviceFixture::TearDown();
    }

    // The floor, the box and a camera looking down at them from the front.
    void buildWorld()
    {
        scene.tree = new Group();
        const Ref<Program> geometry(programRegistry().find("deferred/geometry_dot3"));
        ASSERT_TRUE(geometry);
        Ref<Node> floor = texturedModel(geometry, floorMesh, floorTextures[0], floorTextures[1], floorTextures[2]);
        Ref<Node> box = texturedModel(geometry, boxMesh, boxTextures[0], boxTextures[1], boxTextures[2]);
        addChild(scene.tree.get(), floor.get());
        addChild(scene.tree.get(), box.get());
        camera = new Camera(50.0f, 0.1f, 40.0f);
        place(*camera, {0, 3.2f, 5.5f}, {0, 0.5f, 0});
        addChild(scene.tree.get(), camera.get());
        scene.setCamera(Ref<Node>(camera.get()));
    }

    template <class L>
    L* addLight(L* light, const Vector3& position, const Vector3& rotation = {})
    {
        Ref<Node> held(light);
        place(*light, position, rotation);
        addChild(scene.tree.get(), light);
        return light;
    }

    // One frame as the timeline draws it; the lit picture read back.
    Picture renderFrame(DeferredScene& part, float time = 0.0f)
    {
        device->resetDevice();
        part.update(time, 0.016f);
        part.render(*device, time, 0.016f);
        Texture* lit = textureRegistry().find("light_accumulation");
        return {lit ? readTexture(*lit) : std::vector<float>()};
    }
    Picture renderFrame() { return renderFrame(scene); }

    // The world point of the floor seen at a pixel, if the floor (and not
    // the box or the sky) is what the G-buffer holds there.
    std::optional<Vector3> floorAt(int x, int y, const std::vector<float>& normalDepth) const
    {
        const Matrix4 inverse = inverse4(camera->projection * camera->view);
        const float ndc[2] = {(float(x) + 0.5f) / WIDTH * 2 - 1, (float(y) + 0.5f) / HEIGHT * 2 - 1};
        float nearPoint[4], farPoint[4];
        const float a[4] = {ndc[0], ndc[1], -1, 1}, b[4] = {ndc[0], ndc[1], 1, 1};
        transform4(inverse, a, nearPoint);
        transform4(inverse, b, farPoint);
        const Vector3 from{nearPoint[0] / nearPoint[3], nearPoint[1] / nearPoint[3], nearPoint[2] / nearPoint[3]};
        const Vector3 to{farPoint[0] / farPoint[3], farPoint[1] / farPoint[3], farPoint[2] / farPoint[3]};
        if (to.y >= from.y)
            return std::nullopt;
        const float t = from.y / (from.y - to.y);
        const Vector3 hit = from + (to - from) * t;
        if (std::fabs(hit.x) > 3.9f || std::fabs(hit.z) > 3.9f)
            return std::nullopt;
        const float depth = -transformPoint(camera->view, hit).z / camera->farPlane;
        const float stored = normalDepth[(size_t(y) * WIDTH + size_t(x)) * 4 + 3];
        if (std::fabs(stored - depth) > 0.002f * depth + 1e-4f)
            return std::nullopt;
        return hit;
    }

    template <class Visit>
    void forEachFloorPixel(Visit visit) const
    {
        const std::vector<float> normalDepth = readTexture(*textureRegistry().find("normal_depth"));
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                if (const std::optional<Vector3> point = floorAt(x, y, normalDepth))
                    visit(x, y, *point);
    }

    std::unique_ptr<DeferredContent> content;
    std::vector<Ref<Texture>> floorTextures;
    std::vector<Ref<Texture>> boxTextures;
    Ref<Mesh> floorMesh;
    Ref<Mesh> boxMesh;

    TestScene scene;
    Ref<Camera> camera;
};

float distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

} // namespace

TEST_F(DeferredSceneTest, InitiateFailuresAreLoggedAndTheTimelineNamesThePart)
{
    // No scene: false without a line of its own.
    EXPECT_FALSE(scene.initiate());
    EXPECT_EQ(log.text().find("DeferredScene"), std::string::npos);

    // A scene without lights.
    buildWorld();
    EXPECT_FALSE(scene.initiate());
    EXPECT_TRUE(log.contains("DeferredScene::initiateLights() no lights defined"));

    // A required light program missing: the timeline reports the part.
    addLight(new PointLight({1, 1, 1}, 1, 2), {0, 1, 0});
    Ref<Program> pointProgram(programRegistry().find("deferred/pointlight"));
    programRegistry().remove("deferred/pointlight");
    Timeline timeline;
    Ref<TestScene> part(new TestScene());
    part->tree = scene.tree;
    timeline.addPart(part.get(), 0, 10, "Spireholm");
    EXPECT_FALSE(timeline.initiateParts());
    programRegistry().add("deferred/pointlight", pointProgram);
    EXPECT_TRUE(log.contains("DeferredScene::initiateLights() unable to find shader: deferred/pointlight"));
    EXPECT_TRUE(log.contains("Unable to initiate Spireholm"));
    timeline.terminateParts();

    EXPECT_TRUE(scene.initiate());
}

TEST_F(DeferredSceneTest, MissingTargetsTexturesAndOptionalProgramsSkipTheirWork)
{
    buildWorld();
    SpotLight* shadowed = addLight(new SpotLight({1, 1, 1}, 1, 4, 0.5f, 0.1f), {0, 2, 0}, POINTING_DOWN);
    shadowed->castsShadows = true;
    ProjectiveLight* projector =
        addLight(new ProjectiveLight({1, 1, 1}, 1, 4, 40, 0.4f, 0.1f, 1, {}), {1, 2, 0}, POINTING_DOWN);
    projector->castsShadows = true;
    addLight(new PointLight({1, 1, 1}, 1, 2), {0, 1, 0});
    scene.lightParticles = true;

    // Take away what may be missing, keeping it to put back.
    const char* const optional[] = {"deferred/spotlight_shadow", "deferred/projectivelight_shadow",
                                    "deferred/light_particle"};
    std::vector<Ref<Program>> programs;
    for (const char* name : optional) {
        programs.emplace_back(programRegistry().find(name));
        programRegistry().remove(name);
    }
    Ref<Framebuffer> gbuffer(framebufferRegistry().find("gbuffer"));
    Ref<Framebuffer> accumulation(framebufferRegistry().find("light_accumulation"));
    Ref<Texture> cube(textureRegistry().find("cubemaps/viruslight"));
    Ref<Texture> sprite(textureRegistry().find("pointlight"));
    framebufferRegistry().remove("gbuffer");
    textureRegistry().remove("cubemaps/viruslight");
    textureRegistry().remove("pointlight");

    ASSERT_TRUE(scene.initiate());
    for (const char* name : optional)
        EXPECT_TRUE(log.contains(std::string("DeferredScene::initiateLights() no shader ") + name +
                                 ": its draws are skipped"))
            << name;
    EXPECT_TRUE(log.contains("DeferredScene::initiate() no framebuffer gbuffer: its pass is skipped"));
    EXPECT_FALSE(scene.programs[DeferredScene::SHADOWED_SPOT_PROGRAM]);
    EXPECT_FALSE(scene.lightArrays[DeferredScene::LIGHT_PARTICLE_PROGRAM]);

    {
        DeviceTrace trace(*device);
        renderFrame();
        // The point light still draws; the shadowed lights and particles do not.
        const std::vector<std::string> draws = trace.only({"glDrawArrays"});
        EXPECT_EQ(draws, (std::vector<std::string>{"glDrawArrays(0, 0, 1)"}));
    }
    scene.terminate();

    // Without the light-accumulation target nothing is lit, and nothing breaks.
    framebufferRegistry().remove("light_accumulation");
    ASSERT_TRUE(scene.initiate());
    {
        DeviceTrace trace(*device);
        renderFrame();
        EXPECT_TRUE(trace.only({"glDrawArrays"}).empty());
    }

    // A scene whose camera is not set draws nothing and says so once.
    scene.setCamera({});
    renderFrame();
    renderFrame();
    int lines = 0;
    for (const std::string& line : log.lines())
        lines += line.find("DeferredScene::render() no camera") != std::string::npos;
    EXPECT_EQ(lines, 1);

    framebufferRegistry().add("gbuffer", gbuffer);
    framebufferRegistry().add("light_accumulation", accumulation);
    textureRegistry().add("cubemaps/viruslight", cube);
    textureRegistry().add("pointlight", sprite);
    for (size_t i = 0; i < programs.size(); ++i)
        programRegistry().add(optional[i], programs[i]);
}

// One draw per light type; shadowed spot and projective lights, and cube
// lights, one each with their own textures; a disabled shadowed spot is left
// out while a disabled plain one is drawn with its type.
TEST_F(DeferredSceneTest, EachTypeIsOneDrawOfPointsAndShadowedLightsDrawAlone)
{
    buildWorld();
    Ref<Texture> shadowMap(new Texture2D());
    static_cast<Texture2D*>(shadowMap.get())->create(8, 8, FormatDepth24);
    const Vector3 white{1, 1, 1};
    addLight(new PointLight(white, 1, 2), {-1, 1, 0});
    SpotLight* first = addLight(new SpotLight(white, 1, 4, 0.5f, 0.1f), {0, 2, 0}, POINTING_DOWN);
    SpotLight* second = addLight(new SpotLight(white, 1, 4, 0.5f, 0.1f), {1, 2, 0}, POINTING_DOWN);
    addLight(new SpotLight(white, 1, 4, 0.5f, 0.1f), {2, 2, 0}, POINTING_DOWN);
    second->castsShadows = true;
    second->shadowMap = shadowMap;
    addLight(new DirectionalLight(white, 0.2f), {0, 5, 0}, POINTING_DOWN);
    addLight(new AmbientLight(white, 0.1f), {});
    addLight(new PointLight(white, 1, 2), {1, 1, 1});
    addLight(new LinearLight(white, 1, 2, 0.5f), {-2, 0.3f, 0});
    addLight(new AreaLight(white, 1, 2), {0, 1, 1});
    CubeLight* cubeA = addLight(new CubeLight(white, 1, 2, Ref<Texture>(textureRegistry().find("cubemaps/viruslight"))),
                                {-1, 1, 1});
    addLight(new CubeLight(white, 1, 2, {}), {1, 1, -2});
    ProjectiveLight* projector = addLight(
        new ProjectiveLight(white, 1, 4, 40, 0.4f, 0.1f, 1, Ref<Texture>(textureRegistry().find("pointlight"))),
        {0, 3, 1}, POINTING_DOWN);
    ProjectiveLight* shadowedProjector =
        addLight(new ProjectiveLight(white, 1, 4, 40, 0.4f, 0.1f, 1, {}), {1, 3, 1}, POINTING_DOWN);
    shadowedProjector->castsShadows = true;
    shadowedProjector->shadowMap = shadowMap;
    scene.lightParticles = true;
    ASSERT_TRUE(scene.initiate());

    // Sorted: dir 0; points 1-2; spots 3-5 (the shadowed one last); area 6;
    // linear 7; cubes 8-9; ambient 10; projectives 11-12 (shadowed last).
    const int expectedStart[9] = {0, 1, 3, 6, 7, 8, 10, 11, 13};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(scene.typeStart[k], expectedStart[k]) << "type " << k;
    EXPECT_EQ(scene.firstShadowed[Light::SPOT], 2);
    EXPECT_EQ(scene.firstShadowed[Light::PROJECTIVE], 1);
    EXPECT_EQ(scene.firstShadowed[Light::POINT], -1);
    EXPECT_EQ(scene.lights[5], second);
    EXPECT_EQ(scene.lights[8], cubeA);
    EXPECT_EQ(scene.lights[11], projector);

    auto bind = [&](int program) { return callText("Program::bind", {double(scene.programs[size_t(program)]->handle())}); };
    auto lightPass = [&] {
        DeviceTrace trace(*device);
        renderFrame();
        std::vector<std::string> calls;
        bool lighting = false;
        for (const std::string& call : trace.take()) {
            // The light pass starts where its first program is bound.
            lighting = lighting || call == bind(0);
            if (lighting && (call.rfind("glDrawArrays", 0) == 0 || call.rfind("Program::bind", 0) == 0))
                calls.push_back(call);
        }
        return calls;
    };
    const std::vector<std::string> everything = {
        bind(0), "glDrawArrays(0, 0, 1)",
        bind(1), "glDrawArrays(0, 1, 2)",
        bind(2), "glDrawArrays(0, 3, 2)", bind(10), "glDrawArrays(0, 5, 1)",
        bind(3), "glDrawArrays(0, 6, 1)",
        bind(4), "glDrawArrays(0, 7, 1)",
        bind(5), "glDrawArrays(0, 8, 1)", "glDrawArrays(0, 9, 1)",
        bind(6), "glDrawArrays(0, 10, 1)",
        bind(7), "glDrawArrays(0, 11, 1)", bind(15), "glDrawArrays(0, 12, 1)",
        bind(16), "glDrawArrays(0, 1, 2)", "glDrawArrays(0, 8, 2)",
    };
    EXPECT_EQ(lightPass(), everything);

    first->enabled = false;
    second->enabled = false;
    std::vector<std::string> withoutShadowedSpot = everything;
    withoutShadowedSpot.erase(withoutShadowedSpot.begin() + 7);
    EXPECT_EQ(lightPass(), withoutShadowedSpot);
}

// The light buffer as GL holds it after a frame, light by light, against
// what each type's vertex must carry.
TEST_F(DeferredSceneTest, LightBufferHoldsEveryTypesVertex)
{
    buildWorld();
    // Lights below a turned, moved group, so that world and view differ.
    Ref<Node> group(new Group());
    place(*group, {0.5f, 0.2f, -0.3f}, {0.4f, 0.1f, 0});
    addChild(scene.tree.get(), group.get());
    const Vector3 warm{1.0f, 0.8f, 0.6f};
    auto under = [&](Light* light, const Vector3& position, const Vector3& rotation) {
        Ref<Node> held(light);
        place(*light, position, rotation);
        addChild(group.get(), light);
        return light;
    };
    const Vector3 turned{0.3f, -0.7f, 0.2f};
    Light* all[] = {
        under(new DirectionalLight(warm, 0.5f), {1, 2, 3}, turned),
        under(new PointLight(warm, 2, 1.5f), {1, 2, 3}, turned),
        under(new SpotLight(warm, 3, 4, 0.5f, 0.1f), {1, 2, 3}, turned),
        under(new AreaLight(warm, 0.7f, 2.5f), {1, 2, 3}, turned),
        under(new LinearLight(warm, 1.5f, 2, 0.25f), {1, 2, 3}, turned),
        under(new CubeLight(warm, 1, 3, {}), {1, 2, 3}, turned),
        under(new AmbientLight(warm, 0.1f), {1, 2, 3}, turned),
        under(new ProjectiveLight(warm, 2, 5, 40, 0.4f, 0.1f, 1.5f, {}), {1, 2, 3}, turned),
    };
    ASSERT_TRUE(scene.initiate());
    renderFrame();

    std::vector<float> stored(scene.lights.size() * 12);
    glBindBuffer(GL_ARRAY_BUFFER, scene.lightBuffer->name());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(stored.size() * sizeof(float)), stored.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const Matrix4& view = camera->view;
    for (int type = 0; type < 8; ++type) {
        ASSERT_EQ(scene.lights[size_t(type)], all[type]);
        const Light& light = *all[type];
        const Matrix4& world = light.transform.world;
        const Vector3 axis = transformVector(world, {0, 0, 1});
        const Vector3 viewPosition = transformPoint(view, light.transform.worldPosition);
        // The camera is a rotation and a translation, so normals turn as directions do.
        const Vector3 viewAxis = transformVector(view, axis);
        Vector3 position = viewPosition, parameters, direction;
        switch (type) {
        case Light::DIRECTIONAL: {
            const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            position = axis * (1.0f / length);
            parameters = {0, 0, 1};
            break;
        }
        case Light::POINT:
            parameters = {1.5f, 1.5f, 1.5f};
            break;
        case Light::SPOT:
            parameters = {std::cos(0.5f), std::cos(0.4f), 4};
            direction = viewAxis;
            break;
        case Light::AREA:
            parameters = {2.5f, 2.5f, 2.5f};
            break;
        case Light::LINEAR:
            parameters = {2, 0.25f, 0};
            direction = viewPosition + viewAxis * 2.0f;
            break;
        case Light::CUBE:
            parameters = {3, 3, 3};
            break;
        case Light::PROJECTIVE:
            parameters = {std::cos(0.4f), std::cos(0.3f), 5};
            direction = viewAxis;
            break;
        }
        const Vector3 colour = warm * light.intensity;
        const Vector3 expected[4] = {position, parameters, colour, direction};
        for (int field = 0; field < 4; ++field)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(stored[size_t(type) * 12 + size_t(field) * 3 + size_t(c)], expected[field][c], 1e-5f)
                    << "type " << type << " field " << field << " component " << c;
    }
    // The projective light's texture matrix followed this frame's view.
    const ProjectiveLight& projector = static_cast<const ProjectiveLight&>(*all[Light::PROJECTIVE]);
    ProjectiveLight check({1, 1, 1}, 1, 5, 40, 0.4f, 0.1f, 1.5f);
    check.transform = projector.transform;
    check.updateTextureMatrix(view);
    EXPECT_EQ(projector.textureMatrix, check.textureMatrix);
}

// The G-buffer holds the floor where the camera sees it: its albedo, its
// normal (up, in view space) and its linear depth.
TEST_F(DeferredSceneTest, GeometryPassFillsTheGBuffer)
{
    buildWorld();
    addLight(new AmbientLight({1, 1, 1}, 1), {});
    ASSERT_TRUE(scene.initiate());
    renderFrame();
    const std::vector<float> albedo = readTexture(*textureRegistry().find("diffuse_specular"));
    const Vector3 up = transformVector(camera->view, {0, 1, 0});
    int floorPixels = 0;
    const std::vector<float> normalDepth = readTexture(*textureRegistry().find("normal_depth"));
    forEachFloorPixel([&](int x, int y, const Vector3&) {
        ++floorPixels;
        const size_t i = (size_t(y) * WIDTH + size_t(x)) * 4;
        const float grey = (180.0f / 255) * (180.0f / 255);
        EXPECT_NEAR(albedo[i], grey, 2.0f / 255);
        EXPECT_NEAR(albedo[i + 3], 0.0f, 1.0f / 255);
        EXPECT_NEAR(normalDepth[i] * up.x + normalDepth[i + 1] * up.y + normalDepth[i + 2] * up.z, 1.0f, 0.01f);
    });
    // Most of the picture is floor; the rest is box and sky.
    EXPECT_GT(floorPixels, WIDTH * HEIGHT / 3);
    EXPECT_FLOAT_EQ(normalDepth[(size_t(HEIGHT - 1) * WIDTH) * 4 + 3], 1.0f) << "the top left corner is sky";
}

TEST_F(DeferredSceneTest, PointLightReachesTheFloorWithinItsRangeOnly)
{
    buildWorld();
    const Vector3 centre{-1.0f, 0.5f, 1.0f};
    const float range = 1.5f;
    addLight(new PointLight({1.0f, 0.7f, 0.4f}, 2, range), centre);
    ASSERT_TRUE(scene.initiate());
    const Picture picture = renderFrame();
    int lit = 0, dark = 0;
    forEachFloorPixel([&](int x, int y, const Vector3& point) {
        // Depth in half floats places a pixel to within about 0.05%.
        const float d = distance(point, centre);
        const Pixel pixel = picture.at(x, y);
        if (d < 0.9f * range) {
            EXPECT_GT(pixel.r, 0.0f) << x << ", " << y;
            EXPECT_GT(pixel.r, pixel.b) << "the light's colour";
            ++lit;
        } else if (d > 1.01f * range) {
            EXPECT_EQ(pixel.sum(), 0.0f) << x << ", " << y;
            ++dark;
        }
    });
    EXPECT_GT(lit, 500);
    EXPECT_GT(dark, 5000);
}

TEST_F(DeferredSceneTest, SpotLightReachesItsConeOnly)
{
    buildWorld();
    const Vector3 apex{-1.0f, 2.0f, 1.0f};
    const float cone = 0.4f;
    addLight(new SpotLight({1, 1, 1}, 2, 4, cone, 0.1f), apex, POINTING_DOWN);
    ASSERT_TRUE(scene.initiate());
    const Picture picture = renderFrame();
    int lit = 0, dark = 0;
    forEachFloorPixel([&](int x, int y, const Vector3& point) {
        const float angle = std::atan2(std::hypot(point.x - apex.x, point.z - apex.z), apex.y);
        if (angle < cone - 0.12f) {
            EXPECT_GT(picture.at(x, y).sum(), 0.0f) << x << ", " << y;
            ++lit;
        } else if (angle > cone + 0.005f) {
            EXPECT_EQ(picture.at(x, y).sum(), 0.0f) << x << ", " << y;
            ++dark;
        }
    });
    EXPECT_GT(lit, 500);
    EXPECT_GT(dark, 5000);
}

// Two lights together light each pixel by the sum of what each lights alone;
// an ambient light adds the same to every pixel of one albedo.
TEST_F(DeferredSceneTest, LightsAddUpAndAmbientAddsAConstant)
{
    buildWorld();
    PointLight* point = addLight(new PointLight({1.0f, 0.6f, 0.3f}, 1.5f, 2.5f), {-0.5f, 0.6f, 0.8f});
    SpotLight* spot = addLight(new SpotLight({0.3f, 0.6f, 1.0f}, 2, 5, 0.5f, 0.15f), {0.2f, 2.5f, 0.5f}, POINTING_DOWN);
    AmbientLight* ambient = addLight(new AmbientLight({0.5f, 0.6f, 1.0f}, 0.2f), {});
    ASSERT_TRUE(scene.initiate());
    // A light of intensity 0 is dark: it reaches no pixel.
    auto alone = [&](float pointOn, float spotOn, float ambientOn) {
        point->intensity = 1.5f * pointOn;
        spot->intensity = 2.0f * spotOn;
        ambient->intensity = 0.2f * ambientOn;
        return renderFrame();
    };
    const Picture pointOnly = alone(1, 0, 0), spotOnly = alone(0, 1, 0), both = alone(1, 1, 0);
    const Picture withAmbient = alone(1, 1, 1);
    int overlap = 0;
    forEachFloorPixel([&](int x, int y, const Vector3&) {
        const Pixel a = pointOnly.at(x, y), b = spotOnly.at(x, y), sum = both.at(x, y);
        // Half floats keep about three decimal digits.
        EXPECT_NEAR(sum.r, a.r + b.r, 2e-3f * sum.r + 1e-6f) << x << ", " << y;
        EXPECT_NEAR(sum.b, a.b + b.b, 2e-3f * sum.b + 1e-6f) << x << ", " << y;
        overlap += a.sum() > 0 && b.sum() > 0;
        // The floor's albedo times the ambient colour, everywhere on it.
        const Pixel ambientPart{withAmbient.at(x, y).r - sum.r, withAmbient.at(x, y).g - sum.g,
                                withAmbient.at(x, y).b - sum.b};
        const float albedo = (180.0f / 255) * (180.0f / 255);
        EXPECT_NEAR(ambientPart.r, albedo * 0.5f * 0.2f, 2e-3f * withAmbient.at(x, y).r + 1e-4f);
        EXPECT_NEAR(ambientPart.b, albedo * 1.0f * 0.2f, 2e-3f * withAmbient.at(x, y).b + 1e-4f);
    });
    EXPECT_GT(overlap, 200) << "the two lights share part of the floor";
    // Sky stays black under every light.
    EXPECT_EQ(withAmbient.at(2, HEIGHT - 3).sum(), 0.0f);
}

namespace {

const char* const DEPTH_VERTEX = R"(#version 330 core
uniform mat4 ModelViewProjectionMatrix;
in vec3 POSITION;
void main() { gl_Position = ModelViewProjectionMatrix * vec4(POSITION, 1.0); }
)";
const char* const DEPTH_FRAGMENT = R"(#version 330 core
void main() {}
)";

// Does the segment from a to b pass through the box?
bool segmentHitsBox(const Vector3& a, const Vector3& b, const Vector3& low, const Vector3& high)
{
    float enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float from = a[axis], step = b[axis] - a[axis];
        if (std::fabs(step) < 1e-9f) {
            if (from < low[axis] || from > high[axis])
                return false;
            continue;
        }
        float t0 = (low[axis] - from) / step, t1 = (high[axis] - from) / step;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave;
}

} // namespace

// A spot light that casts shadows, with a shadow map of the floor and box
// drawn from it by the test: the floor behind the box goes dark, the rest is
// lit as without the shadow.
TEST_F(DeferredSceneTest, ShadowedSpotLightLeavesTheBoxsShadowDark)
{
    buildWorld();
    // Up to the left of the box and turned toward it, so that its shadow
    // falls to its right where the camera sees it.
    const Vector3 apex{-1.2f, 2.0f, 0.8f};
    const float cone = 0.6f;
    SpotLight* spot = addLight(new SpotLight({1, 1, 1}, 3, 6, cone, 0.1f), apex, {-2.159f, -0.670f, 0});
    // A plain spot far from the shadow, drawn with its own program before the
    // shadowed one in every frame.
    addLight(new SpotLight({1.0f, 0.6f, 0.3f}, 2, 4, 0.4f, 0.1f), {-2.5f, 2.0f, 2.0f}, POINTING_DOWN);
    Scene(scene.tree).update();

    // The light's depth picture, 256 texels square.
    Ref<Texture2D> depth(new Texture2D());
    ASSERT_TRUE(depth->create(256, 256, FormatDepth24));
    Ref<Framebuffer> target(new Framebuffer());
    target->setAttachment(AttachDepth, Ref<Texture>(depth.get()));
    ASSERT_TRUE(target->create());
    Ref<Program> depthOnly = linkedProgram(DEPTH_VERTEX, DEPTH_FRAGMENT, "depth");
    Camera lens(2 * cone * 57.29578f + 2, 0.5f, 10.0f);
    lens.setAspect(1);
    // The lens looks along -z, the light along its +z: half a turn between them.
    const Matrix4 lightViewProjection = lens.projection * rotationHPB(PI, 0, 0) * inverse4(spot->transform.world);
    device->resetDevice();
    device->setFramebuffer(target);
    device->clearDepthStencilBuffer(1.0f, 0);
    DepthStencilState writeDepth;
    writeDepth.depthTest = true;
    device->setDepthStencilState(writeDepth);
    RasterizerState bothSides;
    bothSides.cullEnabled = false;
    device->setRasterizerState(bothSides);
    device->setProgram(depthOnly);
    device->setMatrix4(UniformModelViewProjectionMatrix, lightViewProjection.m);
    for (const Ref<Mesh>& mesh : {floorMesh, boxMesh}) {
        Ref<VertexArrayObject> array = VertexArrayObjectBuilder::buildVertexArrayObject(
            depthOnly.get(), mesh->vertexBuffer().get(), mesh->indexBuffer().get());
        device->setVertexArrayObject(array);
        const IndexBin& bin = mesh->bins()[0];
        device->drawRangeElements(PrimitiveTriangles, bin.lowestVertex, bin.highestVertex, int(bin.indexCount), 0);
        device->setVertexArrayObject({});
    }
    device->setFramebuffer({});
    // From view space through the light's projection into the map; the
    // depth compared sits a little nearer the light, clear of the surface.
    Matrix4 bias = Matrix4::zero();
    bias(0, 0) = bias(1, 1) = bias(2, 2) = 0.5f;
    bias(0, 3) = bias(1, 3) = 0.5f;
    bias(2, 3) = 0.5f - 0.002f;
    bias(3, 3) = 1.0f;

    spot->castsShadows = false;
    ASSERT_TRUE(scene.initiate());
    const Picture open = renderFrame();
    scene.terminate();
    scene.setCamera(Ref<Node>(camera.get()));
    spot->castsShadows = true;
    spot->shadowMap = Ref<Texture>(depth.get());
    ASSERT_TRUE(scene.initiate());
    spot->shadowMatrix = bias * lightViewProjection * inverse4(camera->view);
    const Picture shadowed = renderFrame();
    compareWithReference("shadowed_spot", shadowed);
    // Switching to the shadowed program leaves the plain spots' vertex array
    // whole: the next frame is the same picture.
    EXPECT_EQ(renderFrame().rgba, shadowed.rgba);

    const Vector3 low{0.4f, 0.0f, -1.1f}, high{1.4f, 1.0f, -0.1f};
    int dark = 0, clear = 0;
    forEachFloorPixel([&](int x, int y, const Vector3& point) {
        if (open.at(x, y).sum() < 0.02f)
            return;
        int hits = 0;
        for (const Vector3& offset : {Vector3(), Vector3(0.06f, 0, 0), Vector3(-0.06f, 0, 0), Vector3(0, 0, 0.06f),
                                      Vector3(0, 0, -0.06f)})
            hits += segmentHitsBox(apex, point + offset, low, high);
        if (hits == 5) {
            EXPECT_LT(shadowed.at(x, y).sum(), 0.05f * open.at(x, y).sum()) << x << ", " << y;
            ++dark;
        } else if (hits == 0) {
            EXPECT_NEAR(shadowed.at(x, y).sum(), open.at(x, y).sum(), 0.01f * open.at(x, y).sum()) << x << ", " << y;
            ++clear;
        }
    });
    EXPECT_GT(dark, 300);
    EXPECT_GT(clear, 1000);
}

// Pictures of the scene under its lights, against the references.
TEST_F(DeferredSceneTest, ReferencePictures)
{
    buildWorld();
    // A warm lamp before the box, a cold spot from above aimed at it.
    addLight(new PointLight({1.0f, 0.55f, 0.25f}, 2.0f, 2.2f), {-0.1f, 0.7f, 0.4f});
    addLight(new SpotLight({0.45f, 0.65f, 1.0f}, 3.0f, 5.0f, 0.45f, 0.15f), {1.2f, 2.8f, 0.6f}, {2.91f, -1.08f, 0});
    addLight(new AmbientLight({0.35f, 0.4f, 0.6f}, 0.12f), {});
    ASSERT_TRUE(scene.initiate());
    compareWithReference("point_spot_ambient", renderFrame());
    scene.terminate();

    // Every type, with the light particles over the point and cube lights.
    TestScene every;
    every.tree = scene.tree;
    every.setCamera(Ref<Node>(camera.get()));
    Ref<Node> more(new Group());
    addChild(scene.tree.get(), more.get());
    auto add = [&](Light* light, const Vector3& position, const Vector3& rotation = {}) {
        Ref<Node> held(light);
        place(*light, position, rotation);
        addChild(more.get(), light);
    };
    add(new DirectionalLight({0.25f, 0.3f, 0.45f}, 0.3f), {0, 0, 0}, {0.6f, -0.9f, 0});
    add(new AreaLight({0.3f, 1.0f, 0.4f}, 1.5f, 1.2f), {-2.4f, 0.4f, -1.0f});
    add(new LinearLight({1.0f, 0.3f, 0.8f}, 1.5f, 2.5f, 0.6f), {-2.5f, 0.15f, 2.0f}, {PI / 2, 0, 0});
    add(new CubeLight({1, 1, 1}, 1.5f, 1.8f, Ref<Texture>(textureRegistry().find("cubemaps/viruslight"))),
        {2.3f, 0.6f, 1.2f});
    add(new ProjectiveLight({1, 1, 1}, 2.5f, 5, 40, 0.35f, 0.05f, 1,
                            Ref<Texture>(textureRegistry().find("pointlight"))),
        {-0.2f, 3.0f, 2.0f}, POINTING_DOWN);
    every.lightParticles = true;
    every.particleRadiusScale = 0.3f;
    ASSERT_TRUE(every.initiate());
    compareWithReference("every_type", renderFrame(every));
    every.terminate();
}

// What the camera hands the post chain each frame reaches its engines, and
// the chain draws last, into the back buffer.
TEST_F(DeferredSceneTest, CameraReachesThePostChainWhichDrawsLast)
{
    content.reset();
    content = std::make_unique<DeferredContent>(NOCTURNE_SOURCE_DIR, WIDTH, HEIGHT, true);
    ASSERT_TRUE(content->loaded()) << "the post chain's section of data/demo.xml did not load";
    buildWorld();
    addLight(new PointLight({1, 1, 1}, 1, 2), {0, 1, 0});
    scene.postChain = new BlitEngine();
    ASSERT_TRUE(scene.postChain->init("hos_gradient", WIDTH, HEIGHT));
    ASSERT_TRUE(scene.postChain->ssao && scene.postChain->motionBlur);
    ASSERT_TRUE(scene.initiate());
    EXPECT_EQ(scene.ssaoEngine(), scene.postChain->ssao);

    renderFrame(scene, 3.0f);
    const Matrix4 firstView = camera->view;
    EXPECT_EQ(scene.previousView, firstView);
    // The camera moves before the second frame.
    camera->transform.position = {0.4f, 3.0f, 5.0f};
    DeviceTrace trace(*device);
    renderFrame(scene, 4.5f);
    const Matrix4& view = camera->view;
    ASSERT_FALSE(view == firstView);

    const BlitEngine& chain = *scene.postChain;
    const SSAOEngine& ssao = *chain.ssao;
    EXPECT_EQ(ssao.near, 0.1f);
    EXPECT_EQ(ssao.far, 40.0f);
    const Matrix4 inverseProjection = inverse4(camera->projection);
    const int elements[5] = {0, 5, 11, 14, 15};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ssao.projCoeffs[i], inverseProjection[elements[i]]) << i;
        EXPECT_EQ(scene.projCoeffs[i], inverseProjection[elements[i]]) << i;
    }
    EXPECT_EQ(ssao.inverseProjection, inverseProjection);
    const float range[4] = {0.1f, 40.0f, 40.0f - 0.1f, -(0.1f * 40.0f)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chain.cameraRange[i], range[i]) << i;
    EXPECT_EQ(chain.noiseParams[1], 4.5f);
    EXPECT_EQ(chain.motionBlur->currentMatrix, inverse4(camera->projection * view));
    EXPECT_EQ(chain.motionBlur->previousMatrix, camera->projection * firstView);
    EXPECT_EQ(scene.previousView, view);

    // The composite is the frame's last program.
    const std::vector<std::string> binds = trace.only({"Program::bind"});
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds.back(), callText("Program::bind", {double(chain.program(chain.variant())->handle())}));
}

// The deferred renderer on a tree-sized scene: a generated conifer of about
// 330 000 triangles on snowy ground, lit by the demo's 124 lights (112 of
// radius 0.15 on the tree's surface, 11 of radius 2.0 around it and an
// ambient light), at 1280 x 720 and 640 x 360. For each size it prints the
// time of the G-buffer pass and of the light pass beside the same passes
// drawn with trivial shaders (the fill-rate floor, measured in the same run),
// the GL calls per frame from the device's counter, and the CPU time of
// render with the driver taken out (every GL entry point the frame uses made
// a no-op). It writes the lit picture of each size to
// <build>/bench-output/ for viewing.
//
//   build/release/bench/bench_deferred_lighting [frames] [WIDTHxHEIGHT ...]
#include "content/Registry.h"
#include "deferred/DeferredScene.h"
#include "rend/Device.h"
#include "rend/ImageEncoder.h"
#include "rend/ShaderLoader.h"
#include "scene/AmbientLight.h"
#include "scene/Group.h"
#include "scene/Material.h"
#include "scene/PointLight.h"

#include "DeferredContent.h"
#include "GLTestContext.h"
#include "NullDriver.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr float PI = 3.14159265f;

// ---- the scene ----

// Radius of the tree's outline at a height: the cone the ribbon lights sit on.
float treeRadius(float height)
{
    const float u = 1.0f - (height - 0.2f) / 3.3f;
    return std::max(0.0f, std::sqrt(2.0f) * (u * 0.79f + 0.01f) - 0.03f);
}

float hash(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xFFFF) / 65535.0f;
}

// Ten drooping skirts of branches, each a grid around the trunk whose radius
// swings in and out once per branch.
MeshData makeTree()
{
    constexpr int TIERS = 10, AROUND = 480, ROWS = 34;
    MeshData tree;
    for (int tier = 0; tier < TIERS; ++tier) {
        const float top = 3.8f - float(tier) * 0.36f;
        const float bottom = top - 0.62f;
        const int branches = 9 + tier * 2;
        const uint32_t first = uint32_t(tree.vertices.size());
        auto position = [&](float v, float angle) {
            const float height = top + (bottom - top) * v - 0.06f * v * v;
            const float branch = 0.5f + 0.5f * std::cos(angle * float(branches) + float(tier) * 1.3f);
            const float jitter = hash(int(angle * 1000.0f), tier) * 0.04f;
            const float radius = treeRadius(height) * (0.3f + 0.7f * v) * (0.84f + 0.16f * branch + jitter);
            return std::array<float, 3>{radius * std::cos(angle), height, radius * std::sin(angle)};
        };
        for (int row = 0; row <= ROWS; ++row) {
            for (int column = 0; column <= AROUND; ++column) {
                const float v = float(row) / ROWS, angle = float(column) / AROUND * 2 * PI;
                const std::array<float, 3> p = position(v, angle);
                const std::array<float, 3> alongV = position(v + 0.01f, angle), alongU = position(v, angle + 0.01f);
                float du[3], dv[3], n[3];
                for (int i = 0; i < 3; ++i) {
                    du[i] = alongU[size_t(i)] - p[size_t(i)];
                    dv[i] = alongV[size_t(i)] - p[size_t(i)];
                }
                // Outward: around, then down the skirt.
                n[0] = du[1] * dv[2] - du[2] * dv[1];
                n[1] = du[2] * dv[0] - du[0] * dv[2];
                n[2] = du[0] * dv[1] - du[1] * dv[0];
                const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) + 1e-12f;
                const float ul = std::sqrt(du[0] * du[0] + du[1] * du[1] + du[2] * du[2]) + 1e-12f;
                MeshVertex vertex{};
                for (int i = 0; i < 3; ++i) {
                    vertex.position[i] = p[size_t(i)];
                    vertex.normal[i] = n[i] / nl;
                    vertex.tangent[i] = du[i] / ul;
                }
                vertex.tangent[3] = 1.0f;
                vertex.uv[0] = float(column) / AROUND * 24.0f;
                vertex.uv[1] = v * 2.0f;
                tree.vertices.push_back(vertex);
            }
        }
        for (int row = 0; row < ROWS; ++row)
            for (int column = 0; column < AROUND; ++column) {
                const uint32_t a = first + uint32_t(row * (AROUND + 1) + column);
                const uint32_t b = a + 1, c = a + AROUND + 1, d = c + 1;
                for (uint32_t index : {a, b, d, a, d, c})
                    tree.indices.push_back(index);
            }
    }
    return tree;
}

// Ribbon point k of ribbon r, the light's place on the tree; inset pulls it
// toward the trunk (the ribbon runs just inside its lights).
std::array<float, 3> ribbonPoint(int ribbon, float key, float inset)
{
    const float a = key * 2 * PI / 15 + float(ribbon) * 2 * PI / 7;
    const float u = key / 15, d = u * 0.79f + 0.01f - inset, h = (1 - u) * 3.3f + 0.2f;
    return {d * (std::cos(a) + std::sin(a)), h, d * (std::cos(a) - std::sin(a))};
}

// The seven thin strings the ribbon lights hang on: tubes wound round the tree.
MeshData makeRibbons()
{
    constexpr int SIDES = 6, STEPS = 240;
    constexpr float RADIUS = 0.008f;
    MeshData ribbons;
    for (int ribbon = 0; ribbon < 7; ++ribbon) {
        const uint32_t first = uint32_t(ribbons.vertices.size());
        for (int step = 0; step <= STEPS; ++step) {
            const float key = float(step) / STEPS * 15;
            const std::array<float, 3> p = ribbonPoint(ribbon, key, 0.025f);
            const std::array<float, 3> q = ribbonPoint(ribbon, key + 0.01f, 0.025f);
            float along[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            const float al = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
            for (float& c : along)
                c /= al;
            // A frame round the string: one side toward the trunk's axis, one across.
            float side[3] = {along[2], 0, -along[0]};
            const float sl = std::sqrt(side[0] * side[0] + side[2] * side[2]) + 1e-9f;
            side[0] /= sl;
            side[2] /= sl;
            const float up[3] = {along[1] * side[2] - along[2] * side[1], along[2] * side[0] - along[0] * side[2],
                                 along[0] * side[1] - along[1] * side[0]};
            for (int k = 0; k <= SIDES; ++k) {
                const float angle = float(k) / SIDES * 2 * PI;
                MeshVertex vertex{};
                for (int i = 0; i < 3; ++i) {
                    vertex.normal[i] = side[i] * std::cos(angle) + up[i] * std::sin(angle);
                    vertex.position[i] = p[size_t(i)] + vertex.normal[i] * RADIUS;
                    vertex.tangent[i] = along[i];
                }
                vertex.tangent[3] = 1.0f;
                vertex.uv[0] = float(step) / STEPS * 40.0f;
                vertex.uv[1] = float(k) / SIDES;
                ribbons.vertices.push_back(vertex);
            }
        }
        for (int step = 0; step < STEPS; ++step)
            for (int k = 0; k < SIDES; ++k) {
                const uint32_t a = first + uint32_t(step * (SIDES + 1) + k);
                const uint32_t b = a + SIDES + 1;
                for (uint32_t index : {a, b, b + 1, a, b + 1, a + 1})
                    ribbons.indices.push_back(index);
            }
    }
    return ribbons;
}

std::array<uint8_t, 4> rgba(float r, float g, float b)
{
    auto byte = [](float x) { return uint8_t(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {byte(r), byte(g), byte(b), 255};
}

// A tangent-space normal leaning by (x, y).
std::array<uint8_t, 4> bent(float x, float y)
{
    const float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
    return rgba(x * 0.5f + 0.5f, y * 0.5f + 0.5f, z * 0.5f + 0.5f);
}

// Needles: thin strokes across the branches, darker between them.
float needle(int x, int y)
{
    const float stroke = std::sin(float(x) * 0.9f + 2.0f * std::sin(float(y) * 0.19f));
    return stroke * stroke * (0.7f + 0.3f * hash(x / 3, y));
}

class BenchScene : public DeferredScene {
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

void placeAt(Node& node, float x, float y, float z)
{
    node.transform.flags = Transform::HAS_TRANSLATION;
    node.transform.position = {x, y, z};
}

// The demo's lights: 112 on the seven ribbons wound round the tree, 11 over
// the gifts around it, one ambient.
void addLights(Node* root)
{
    const Vector3 palette[6] = {{1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 1.0f},
                                {1.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 1.0f}};
    auto add = [&](Light* light, float x, float y, float z) {
        Ref<Node> held(light);
        placeAt(*light, x, y, z);
        addChild(root, light);
    };
    add(new AmbientLight({1, 1, 1}, 0.1f), 0, 0, 0);
    int index = 0;
    for (int ribbon = 0; ribbon < 7; ++ribbon)
        for (int key = 0; key < 16; ++key, ++index) {
            const std::array<float, 3> p = ribbonPoint(ribbon, float(key), 0.0f);
            add(new PointLight(palette[index % 6], 1.0f, 0.15f), p[0], p[1], p[2]);
        }
    int gifts = 0;
    for (int i = 0; i < 32; i += 3, ++gifts) {
        const float a = float(i) * 2 * PI / 32;
        add(new PointLight(palette[gifts % 6], 1.0f, 2.0f), 2 * (std::cos(a) + std::sin(a)), 1.5f,
            2 * (std::cos(a) - std::sin(a)));
    }
}

struct World {
    Ref<Mesh> treeMesh;
    Ref<Mesh> ribbonMesh;
    Ref<Mesh> groundMesh;
    std::vector<Ref<Texture>> pine;
    std::vector<Ref<Texture>> white;
    std::vector<Ref<Texture>> snow;
};

World makeWorld()
{
    World world;
    const MeshData tree = makeTree();
    world.treeMesh = uploadMesh(tree);
    const MeshData ribbons = makeRibbons();
    world.ribbonMesh = uploadMesh(ribbons);
    MeshData ground;
    ground.addQuad({-12, 0, 12}, {24, 0, 0}, {0, 0, -24}, 16);
    world.groundMesh = uploadMesh(ground);
    world.pine = {makeTexture(256, 256,
                              [](int x, int y) {
                                  const float n = needle(x, y);
                                  return rgba(0.13f + 0.10f * n, 0.27f + 0.17f * n, 0.16f + 0.07f * n);
                              }),
                  makeTexture(64, 64, [](int x, int y) { return rgba(0.1f + 0.2f * needle(x, y), 0, 0); }),
                  makeTexture(256, 256, [](int x, int y) {
                      return bent(0.5f * std::cos(float(x) * 0.9f + 2.0f * std::sin(float(y) * 0.19f)), 0.0f);
                  })};
    world.white = {makeTexture(4, 4, [](int, int) { return rgba(0.95f, 0.93f, 0.9f); }),
                   makeTexture(4, 4, [](int, int) { return rgba(0.5f, 0, 0); }),
                   makeTexture(4, 4, [](int, int) { return bent(0, 0); })};
    world.snow = {makeTexture(64, 64,
                              [](int x, int y) {
                                  const float n = hash(x, y) * 0.08f;
                                  return rgba(0.80f + n, 0.84f + n, 0.92f + n);
                              }),
                  makeTexture(64, 64, [](int x, int y) { return rgba(0.25f + 0.3f * hash(x, y + 7), 0, 0); }),
                  makeTexture(64, 64, [](int x, int y) {
                      return bent(0.25f * (hash(x, y) - 0.5f), 0.25f * (hash(y, x) - 0.5f));
                  })};
    std::printf("tree: %zu triangles, %zu vertices; ribbons: %zu triangles\n", tree.indices.size() / 3,
                tree.vertices.size(), ribbons.indices.size() / 3);
    return world;
}

// The scene tree for one geometry program: tree (both sides drawn), ribbons, ground,
// camera and lights.
Ref<Node> buildTree(const World& world, const Ref<Program>& geometry, Ref<Camera>& camera)
{
    Ref<Node> root(new Group());
    Ref<Node> tree = texturedModel(geometry, world.treeMesh, world.pine[0], world.pine[1], world.pine[2]);
    Material& needles = static_cast<Material&>(*tree);
    needles.rasterizerState.cullEnabled = false;
    needles.flags |= Material::USES_RASTERIZER;
    addChild(root.get(), tree.get());
    Ref<Node> strings = texturedModel(geometry, world.ribbonMesh, world.white[0], world.white[1], world.white[2]);
    addChild(root.get(), strings.get());
    Ref<Node> ground = texturedModel(geometry, world.groundMesh, world.snow[0], world.snow[1], world.snow[2]);
    addChild(root.get(), ground.get());
    camera = new Camera(45.0f, 0.25f, 256.0f);
    camera->transform.flags = Transform::HAS_TRANSLATION | Transform::HAS_ROTATION;
    camera->transform.position = {0.0f, 2.1f, 5.6f};
    camera->transform.rotation = {0.0f, 0.12f, 0.0f};
    addChild(root.get(), camera.get());
    addLights(root.get());
    return root;
}

// ---- the floor's programs ----

const char* const FLOOR_GEOMETRY_VERTEX = R"(#version 330 core
uniform mat4 ModelViewProjectionMatrix;
in vec3 POSITION;
void main() { gl_Position = ModelViewProjectionMatrix * vec4(POSITION, 1.0); }
)";
const char* const FLOOR_GEOMETRY_FRAGMENT = R"(#version 330 core
layout(location = 0) out vec4 diffuseSpecular;
layout(location = 1) out vec4 normalDepth;
void main() { diffuseSpecular = vec4(0.5); normalDepth = vec4(0.0, 0.0, 1.0, 0.5); }
)";
const char* const FLOOR_LIGHT_FRAGMENT = R"(#version 330 core
out vec4 light;
void main() { light = vec4(0.001); }
)";

Ref<Program> link(const std::string& name, std::initializer_list<Ref<Shader>> shaders)
{
    Ref<Program> program(new Program(name));
    for (const Ref<Shader>& shader : shaders) {
        if (!shader)
            return {};
        program->setShader(shader->stage(), shader);
    }
    return program->compile() ? program : Ref<Program>();
}

// Puts trivial programs in the registry under the deferred names: the light
// programs keep their vertex and geometry stages, so each light covers the
// same pixels, and write a constant; the geometry program only transforms.
Ref<Program> registerFloorPrograms(const std::string& source)
{
    ShaderLoader loader;
    loader.setIncludeDirectory(source + "/data/shaders/");
    for (int index = 0; index < DeferredScene::PROGRAM_COUNT; ++index) {
        const std::string name = DeferredScene::programName(index);
        if (!programRegistry().find(name))
            continue;
        const std::string path = source + "/data/shaders/" + name;
        Ref<Program> program =
            link(name + " (floor)", {loader.load(path + ".vert", StageVertex), loader.load(path + ".geom", StageGeometry),
                                     Ref<Shader>(new Shader("floor.frag", FLOOR_LIGHT_FRAGMENT, StageFragment))});
        programRegistry().remove(name);
        programRegistry().add(name, program);
    }
    return link("floor geometry", {Ref<Shader>(new Shader("floor.vert", FLOOR_GEOMETRY_VERTEX, StageVertex)),
                                   Ref<Shader>(new Shader("floor.frag", FLOOR_GEOMETRY_FRAGMENT, StageFragment))});
}

// ---- measuring ----

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of every thread of the process, the driver's rasterising threads
// included: unlike the wall clock it does not grow while other programs
// hold the processors.
double processSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct PassTimes {
    // Wall clock and processor time, each the median of the frames.
    double geometry = 0;
    double lights = 0;
    double geometryWork = 0;
    double lightsWork = 0;
    GLCallCounts calls;
};

// Frames drawn to the end, each split where the light pass binds its target.
// The parts take turns frame by frame, so that a machine busy with other
// work slows both alike.
std::vector<PassTimes> timePasses(Device& device, const std::vector<DeferredScene*>& parts, int frames)
{
    std::vector<std::vector<double>> geometry(parts.size()), lights(parts.size());
    std::vector<std::vector<double>> geometryWork(parts.size()), lightsWork(parts.size());
    std::vector<PassTimes> times(parts.size());
    double split = 0, splitWork = 0;
    GLuint lightTarget = 0;
    device.callCounter().setObserver([&](const GLCall& call) {
        if (std::string(call.function) == "Framebuffer::bind" && call.arguments[0] == double(lightTarget)) {
            glFinish();
            split = now();
            splitWork = processSeconds();
        }
    });
    for (int frame = 0; frame < frames + 2; ++frame) {
        for (size_t i = 0; i < parts.size(); ++i) {
            lightTarget = parts[i]->lightAccumulation->handle();
            glFinish();
            const double start = now(), startWork = processSeconds();
            device.resetDevice();
            parts[i]->update(0.0f, 0.0f);
            parts[i]->render(device, 0.0f, 0.016f);
            glFinish();
            const double end = now(), endWork = processSeconds();
            if (frame >= 2) {
                geometry[i].push_back(split - start);
                lights[i].push_back(end - split);
                geometryWork[i].push_back(splitWork - startWork);
                lightsWork[i].push_back(endWork - splitWork);
            }
            device.resetDevice();
            times[i].calls = device.callCounter().previousFrame();
        }
    }
    device.callCounter().setObserver({});
    for (size_t i = 0; i < parts.size(); ++i) {
        times[i].geometry = median(geometry[i]);
        times[i].lights = median(lights[i]);
        times[i].geometryWork = median(geometryWork[i]);
        times[i].lightsWork = median(lightsWork[i]);
    }
    return times;
}

// render's own time, the driver taken out; also reports any call that the
// driver stand-ins do not cover.
double engineSeconds(Device& device, DeferredScene& part, int frames)
{
    std::set<std::string> uncovered;
    device.callCounter().setObserver([&](const GLCall& call) {
        if (!NullDriver::covers(call.function))
            uncovered.insert(call.function);
    });
    std::vector<double> times;
    {
        NullDriver off;
        for (int frame = 0; frame < frames; ++frame) {
            device.resetDevice();
            part.update(0.0f, 0.0f);
            const double start = threadSeconds();
            part.render(device, 0.0f, 0.016f);
            times.push_back(threadSeconds() - start);
        }
        device.resetDevice();
    }
    device.callCounter().setObserver({});
    // The frames went all the way through: the same draws as with the driver.
    std::printf("  (driver taken out: %llu draws a frame)\n",
                (unsigned long long)device.callCounter().previousFrame().draws);
    for (const std::string& function : uncovered)
        std::printf("  (not taken out of the driver: %s)\n", function.c_str());
    return median(times);
}

void savePicture(const std::string& name, const char* texture, int width, int height)
{
    // Beside the build's bench/ folder, where this program lives.
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bench-output";
    std::filesystem::create_directories(folder);
    const Image image = toneMapped(readTexture(*textureRegistry().find(texture)), width, height);
    ImageEncoder::savePNG((folder / name).string(), image);
    std::printf("  picture: %s\n", (folder / name).string().c_str());
}

void runSize(Device& device, const World& world, int width, int height, int frames)
{
    const std::string source = NOCTURNE_SOURCE_DIR_FOR_BENCH;
    DeferredContent content(source, width, height);
    if (!content.loaded()) {
        std::fprintf(stderr, "the deferred section of data/demo.xml did not load (see log.txt)\n");
        std::exit(1);
    }
    // The demo's part draws the light particles, three quarters of the range across.
    Ref<Camera> camera;
    BenchScene lit;
    lit.lightParticles = true;
    lit.particleRadiusScale = 0.75f;
    lit.tree = buildTree(world, Ref<Program>(programRegistry().find("deferred/geometry_dot3")), camera);
    lit.setCamera(Ref<Node>(camera.get()));
    if (!lit.initiate()) {
        std::fprintf(stderr, "the scene did not initiate (see log.txt)\n");
        std::exit(1);
    }
    // The floor's part holds the trivial programs from here on; the lit part
    // keeps the ones it found.
    BenchScene floor;
    floor.lightParticles = true;
    floor.particleRadiusScale = 0.75f;
    Ref<Program> floorGeometry = registerFloorPrograms(source);
    Ref<Camera> floorCamera;
    floor.tree = buildTree(world, floorGeometry, floorCamera);
    floor.setCamera(Ref<Node>(floorCamera.get()));
    if (!floorGeometry || !floor.initiate()) {
        std::fprintf(stderr, "the floor's programs did not link (see log.txt)\n");
        std::exit(1);
    }

    const std::vector<PassTimes> times = timePasses(device, {&lit, &floor}, frames);
    const PassTimes& engine = times[0];
    const PassTimes& bare = times[1];
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    device.resetDevice();
    lit.update(0.0f, 0.0f);
    lit.render(device, 0.0f, 0.016f);
    savePicture("deferred_tree_" + size + ".png", "light_accumulation", width, height);
    const double cpu = engineSeconds(device, lit, frames * 10);
    lit.terminate();
    floor.terminate();

    auto row = [&](const char* pass, double wall, double floorWall, double work, double floorWork) {
        std::printf("%-9s %-9s %9.1f ms %9.1f ms %6.2f x %10.1f ms %9.1f ms %6.2f x\n", size.c_str(), pass, wall * 1e3,
                    floorWall * 1e3, wall / floorWall, work * 1e3, floorWork * 1e3, work / floorWork);
    };
    row("G-buffer", engine.geometry, bare.geometry, engine.geometryWork, bare.geometryWork);
    row("lights", engine.lights, bare.lights, engine.lightsWork, bare.lightsWork);
    std::printf("%-9s calls per frame: %llu draws, %llu state, %llu binds, %llu clears, %llu matrix uploads\n",
                size.c_str(), (unsigned long long)engine.calls.draws, (unsigned long long)engine.calls.state,
                (unsigned long long)engine.calls.binds, (unsigned long long)engine.calls.clears,
                (unsigned long long)engine.calls.uniforms);
    std::printf("%-9s engine CPU in render, driver taken out: %.3f ms per frame\n", size.c_str(), cpu * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    GLTestContext context;
    if (!context.ready()) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    Ref<Device> device(new Device());
    const World world = makeWorld();
    std::printf("124 lights: 112 of radius 0.15 on the tree, 11 of radius 2.0 around it, 1 ambient; median of %d frames\n",
                frames);
    std::printf("%-9s %-9s %12s %12s %8s %13s %12s %8s\n", "size", "pass", "wall", "floor", "ratio", "processor",
                "floor", "ratio");
    std::vector<std::pair<int, int>> sizes;
    for (int i = 2; i < argc; ++i) {
        int width = 0, height = 0;
        if (std::sscanf(argv[i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            sizes.emplace_back(width, height);
    }
    if (sizes.empty())
        sizes = {{1280, 720}, {640, 360}};
    for (const auto& [width, height] : sizes)
        runSize(*device, world, width, height, frames);
    return 0;
}

// The post chain's world for tests, benchmarks and pictures: the render targets
// and textures it looks up by name, its programs from data/shaders/post/, and
// a synthetic scene ray-cast straight into the G-buffer and light textures.
#pragma once

#include "core/Matrix.h"
#include "post/BlitEngine.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/Texture2D.h"

#include <string>
#include <vector>

// A scene in view space (the camera at the origin looking down -z): planes,
// spheres that may glow, and point lights. The scene program lights it
// (Lambert, a soft falloff to each light's range, an ambient term) and writes
// the light texture, the albedo, the normals and depth, and the hardware depth.
struct SyntheticScene {
    struct Plane {
        Vector3 normal;
        float distance; // points p with normal · p = distance
        Vector3 colour;
    };
    struct Sphere {
        Vector3 centre;
        float radius;
        Vector3 colour;
        Vector3 glow; // light it gives off itself, added unlit
    };
    struct Light {
        Vector3 position;
        float range;
        Vector3 colour;
    };
    std::vector<Plane> planes;
    std::vector<Sphere> spheres;
    std::vector<Light> lights;
    Vector3 ambient{0.0f, 0.0f, 0.0f};
    Vector3 sky{0.0f, 0.0f, 0.0f};
    static constexpr int MAX_PLANES = 6;
    static constexpr int MAX_SPHERES = 48;
    static constexpr int MAX_LIGHTS = 16;
};

// RGBA floats read back from a texture or the back buffer, bottom row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    const float* at(int x, int y) const { return &values[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    float luminance(int x, int y) const;
    // Sum of one channel over the whole picture.
    double sum(int channel) const;
};

class PostRig {
public:
    // Registers the chain's targets at width x height (the effect buffers at
    // that size divided by effectDivisor), its look-up textures, the post
    // programs from dataFolder ("…/data/") and the scene program. A camera of
    // 60 degrees, near 0.25 and far 256 looks down -z.
    PostRig(const std::string& dataFolder, int width, int height, int effectDivisor = 4);
    // Empties the registries.
    ~PostRig();
    PostRig(const PostRig&) = delete;
    PostRig& operator=(const PostRig&) = delete;

    // Every program compiled and every target complete.
    bool ready() const { return complete; }
    int width() const { return screenWidth; }
    int height() const { return screenHeight; }

    // Draws the scene into the light texture, the G-buffer and the depth.
    void renderScene(Device& device, const SyntheticScene& scene);
    // What the renderer hands the chain each frame: planes, projection
    // coefficients, camera range, and the motion-blur matrices for a camera
    // whose view was previousView last frame and is view now.
    void handCamera(BlitEngine& chain, const Matrix4& previousView = Matrix4(), const Matrix4& view = Matrix4()) const;

    const Matrix4& projection() const { return projectionMatrix; }
    // Elements 0, 5, 11, 14 and 15 of the inverse projection.
    void projectionCoefficients(float coefficients[5]) const;
    float nearPlane() const { return 0.25f; }
    float farPlane() const { return 256.0f; }

    static Pixels readTexture(const Texture& texture);
    // The window's back buffer, width x height from the bottom left.
    static Pixels readBackbuffer(int width, int height);
    // Writes the pixels, clamped to [0, 1], as an 8-bit RGB PNG.
    static bool savePicture(const Pixels& pixels, const std::string& fileName);

    // A program from dataFolder/shaders/<name>.vert and .frag, registered
    // under name; none after a log line.
    Ref<Program> loadProgram(const std::string& name);

private:
    Ref<Texture2D> addTarget(const char* name, int width, int height, int format, bool linear);
    Ref<Framebuffer> addFramebuffer(const char* name, std::initializer_list<std::pair<int, Ref<Texture2D>>> attachments);
    void addLookUpTextures();

    std::string shaderFolder;
    int screenWidth;
    int screenHeight;
    bool complete = true;
    Matrix4 projectionMatrix;
    Ref<Program> sceneProgram;
    Ref<Framebuffer> sceneTarget;
    Ref<VertexBuffer> quad;
    Ref<VertexArrayObject> sceneArray;
};

// The camera's perspective: vertical field of view in degrees.
Matrix4 perspective(float fovDegrees, float aspect, float nearPlane, float farPlane);
// The names of the chain's programs.
std::vector<std::string> postProgramNames();
// A night scene that fills the screen: a floor, walls, rows of spheres,
// coloured lights and small bright lamps.
SyntheticScene nightScene();

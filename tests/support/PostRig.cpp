// The post chain's render targets, look-up textures and programs, and the
// synthetic scene ray-cast into the G-buffer.
#include "PostRig.h"

#include "content/Registry.h"
#include "core/Log.h"
#include "core/Random.h"
#include "rend/ImageEncoder.h"
#include "rend/ScreenQuad.h"
#include "rend/ShaderLoader.h"
#include "rend/Texture1D.h"
#include "rend/VertexArrayObject.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace {

// Casts a ray through each pixel into the planes and spheres, lights the
// nearest hit and writes the light texture (0), albedo (1), normal and depth
// (2) and the hardware depth, in the G-buffer's own encoding.
const char* const SCENE_SHADER = R"(#version 420 core
#include <common/gbuffer.glsl>

uniform mat4 Projection;
uniform vec4 planes[6];
uniform vec3 planeColours[6];
uniform int planeCount;
uniform vec4 spheres[48];
uniform vec3 sphereColours[48];
uniform vec3 sphereGlows[48];
uniform int sphereCount;
uniform vec4 lights[16];
uniform vec3 lightColours[16];
uniform int lightCount;
uniform vec3 ambient;
uniform vec3 sky;

in vec2 uv;
layout(location = 0) out vec4 light;
layout(location = 1) out vec4 diffuseSpecular;
layout(location = 2) out vec4 normalDepth;

void main()
{
    vec3 ray = normalize(viewPositionFromDepth(uv, 0.0));
    float nearest = 1e30;
    vec3 normal = vec3(0.0, 0.0, 1.0);
    vec3 albedo = vec3(0.0);
    vec3 glow = vec3(0.0);
    for (int i = 0; i < planeCount; ++i) {
        float facing = dot(planes[i].xyz, ray);
        if (abs(facing) < 1e-6)
            continue;
        float t = planes[i].w / facing;
        if (t > 0.0 && t < nearest) {
            nearest = t;
            normal = facing < 0.0 ? planes[i].xyz : -planes[i].xyz;
            albedo = planeColours[i];
            glow = vec3(0.0);
        }
    }
    for (int i = 0; i < sphereCount; ++i) {
        vec3 centre = spheres[i].xyz;
        float along = dot(centre, ray);
        float miss = dot(centre, centre) - along * along;
        float r2 = spheres[i].w * spheres[i].w;
        if (miss > r2)
            continue;
        float t = along - sqrt(r2 - miss);
        if (t > 0.0 && t < nearest) {
            nearest = t;
            normal = normalize(ray * t - centre);
            albedo = sphereColours[i];
            glow = sphereGlows[i];
        }
    }
    vec3 position = ray * nearest;
    if (nearest > farPlane() * 0.999 || nearest >= 1e30) {
        light = vec4(sky, 1.0);
        diffuseSpecular = vec4(0.0);
        normalDepth = vec4(0.0, 0.0, 1.0, 1.0);
        gl_FragDepth = 1.0;
        return;
    }
    vec3 lit = ambient;
    for (int i = 0; i < lightCount; ++i) {
        vec3 toLight = lights[i].xyz - position;
        float distance = length(toLight);
        float falloff = clamp(1.0 - distance / lights[i].w, 0.0, 1.0);
        lit += lightColours[i] * max(dot(normal, toLight / distance), 0.0) * falloff * falloff;
    }
    light = vec4(albedo * lit + glow, 1.0);
    diffuseSpecular = vec4(albedo, 0.5);
    normalDepth = packNormalDepth(normal, position.z, farPlane());
    vec4 clip = Projection * vec4(position, 1.0);
    gl_FragDepth = clip.z / clip.w * 0.5 + 0.5;
}
)";

// Only includes the shared screen-quad vertex source; it is used as the scene program's vertex
// stage.
const char* const QUAD_SHADER = R"(#version 420 core
#include <post/screen_quad.glsl>
)";

const char* const POST_PROGRAMS[] = {
    "post/ssao",          "post/blur",          "post/glow",           "post/radial_blur",
    "post/lightstreaks",  "post/motion_blur",   "post/blit",           "post/blit_ssao",
    "post/blit_glow",     "post/blit_glow_ssao", "post/blit_dof",      "post/blit_dof_ssao",
    "post/blit_dof_glow", "post/blit_dof_glow_ssao",
};

void setState(Texture& texture, int filter, int wrap)
{
    // Minification and magnification share one filter. depthCompare is off so a depth texture
    // samples as plain depth values.
    texture.bind();
    TextureState state = texture.state();
    state.magFilter = state.minFilter = filter;
    state.wrapS = state.wrapT = state.wrapR = wrap;
    state.depthCompare = false;
    texture.setTextureState(state);
    texture.unbind();
}

GLint location(const Program& program, const char* name)
{
    // Returns -1 for a uniform the program lacks; GL ignores glUniform calls at location -1.
    auto found = program.uniforms().find(name);
    return found == program.uniforms().end() ? -1 : found->second.location;
}

} // namespace

float Pixels::luminance(int x, int y) const
{
    const float* p = at(x, y);
    // Rec. 709 weights, which sum to 1, so white (1,1,1) gives 1.0.
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

double Pixels::sum(int channel) const
{
    double total = 0.0;
    // Adds every fourth value from the channel, so channel 3 sums alpha.
    for (size_t i = size_t(channel); i < values.size(); i += 4)
        total += values[i];
    return total;
}

Matrix4 perspective(float fovDegrees, float aspect, float nearPlane, float farPlane)
{
    // f is the cotangent of half the field of view, e.g. 60 degrees gives 1/tan(30°) ≈ 1.732. The
    // matrix maps view z = -near to depth -1 and z = -far to +1.
    const float f = 1.0f / std::tan(fovDegrees * 3.14159265f / 360.0f);
    Matrix4 m = Matrix4::zero();
    m(0, 0) = f / aspect;
    m(1, 1) = f;
    m(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    m(3, 2) = -1.0f;
    return m;
}

std::vector<std::string> postProgramNames()
{
    return std::vector<std::string>(std::begin(POST_PROGRAMS), std::end(POST_PROGRAMS));
}

// dataFolder must end with a separator because "shaders/" is appended directly.
PostRig::PostRig(const std::string& dataFolder, int width, int height, int effectDivisor)
    : shaderFolder(dataFolder + "shaders/"), screenWidth(width), screenHeight(height)
{
    projectionMatrix = perspective(60.0f, float(width) / float(height), nearPlane(), farPlane());
    // Effect targets are divided by effectDivisor but never below 1, e.g. 640/4 gives 160 while
    // 3/4 gives 1.
    const int effectWidth = std::max(width / effectDivisor, 1);
    const int effectHeight = std::max(height / effectDivisor, 1);

    // The four G-buffer targets are nearest-filtered. Colour 0 to 2 match the scene shader's
    // output locations 0 to 2.
    Ref<Texture2D> light = addTarget("light_accumulation", width, height, FormatRGBAFP16, false);
    Ref<Texture2D> diffuse = addTarget("diffuse_specular", width, height, FormatRGBA8888, false);
    Ref<Texture2D> normals = addTarget("normal_depth", width, height, FormatRGBAFP16, false);
    Ref<Texture2D> depth = addTarget("backbuffer_depth", width, height, FormatDepthStencil248, false);
    sceneTarget = addFramebuffer("synthetic_scene", {{AttachColor0, light},
                                                     {AttachColor0 + 1, diffuse},
                                                     {AttachColor0 + 2, normals},
                                                     {AttachDepthStencil, depth}});
    addFramebuffer("ssao_buffer", {{AttachColor0, addTarget("ssao_buffer", width, height, FormatRGBAFP16, true)}});
    addFramebuffer("blur_temp",
                   {{AttachColor0, addTarget("blur_temp_color", effectWidth, effectHeight, FormatRGBAFP16, true)}});
    addFramebuffer("blur", {{AttachColor0, addTarget("blur_color", effectWidth, effectHeight, FormatRGBAFP16, true)}});
    addFramebuffer("dof", {{AttachColor0, addTarget("dof_color", effectWidth, effectHeight, FormatRGBAFP16, true)}});
    addLookUpTextures();

    // loadProgram is called before complete is tested, so every program is still loaded after one
    // fails.
    for (const char* name : POST_PROGRAMS)
        complete = loadProgram(name) && complete;

    ShaderLoader loader;
    loader.setIncludeDirectory(shaderFolder);
    std::string vertex = QUAD_SHADER, fragment = SCENE_SHADER;
    sceneProgram = new Program("synthetic_scene");
    // If either include expansion fails, the program has no shaders, its compile fails and
    // complete turns false.
    if (loader.expandIncludes("synthetic_scene.vert", vertex) && loader.expandIncludes("synthetic_scene.frag", fragment)) {
        sceneProgram->setShader(StageVertex, Ref<Shader>(new Shader("synthetic_scene.vert", vertex, StageVertex)));
        sceneProgram->setShader(StageFragment, Ref<Shader>(new Shader("synthetic_scene.frag", fragment, StageFragment)));
    }
    complete = sceneProgram->compile() && complete;
    quad = createScreenQuad();
    // The vertex array binds the screen quad to the scene program's attributes. A null array also
    // makes complete false.
    sceneArray = VertexArrayObjectBuilder::buildVertexArrayObject(sceneProgram.get(), quad.get());
    complete = complete && sceneArray;
}

PostRig::~PostRig()
{
    clearRegistries();
}

Ref<Texture2D> PostRig::addTarget(const char* name, int width, int height, int format, bool linear)
{
    Ref<Texture2D> texture(new Texture2D);
    // The texture is registered even when create fails; complete records the failure.
    complete = texture->create(width, height, format) && complete;
    setState(*texture, linear ? FilterLinear : FilterNearest, WrapEdge);
    textureRegistry().add(name, Ref<Texture>(texture));
    return texture;
}

Ref<Framebuffer> PostRig::addFramebuffer(const char* name,
                                         std::initializer_list<std::pair<int, Ref<Texture2D>>> attachments)
{
    Ref<Framebuffer> framebuffer(new Framebuffer);
    for (const auto& [point, texture] : attachments)
        framebuffer->setAttachment(point, Ref<Texture>(texture));
    // The framebuffer is registered whether or not create succeeded.
    complete = framebuffer->create() && complete;
    framebufferRegistry().add(name, framebuffer);
    return framebuffer;
}

void PostRig::addLookUpTextures()
{
    // The identity colour table: sixteen 16 x 16 slices stacked upwards.
    std::vector<uint8_t> table(16 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* texel = &table[size_t(y * 16 + x) * 4];
            // 17 spreads 0..15 over 0..255. Texel (x,y) holds (x, y%16, y/16)*17, e.g. y = 37
            // gives green 85 and blue 34.
            texel[0] = uint8_t(x * 17);
            texel[1] = uint8_t((y % 16) * 17);
            texel[2] = uint8_t((y / 16) * 17);
            texel[3] = 255;
        }
    Ref<Texture2D> lut(new Texture2D);
    lut->create(16, 256, FormatRGBA8888);
    lut->bind();
    lut->uploadData(table.data());
    lut->unbind();
    setState(*lut, FilterLinear, WrapEdge);
    textureRegistry().add("color_map", Ref<Texture>(lut));

    std::vector<uint8_t> ramp(256 * 3);
    // Grey ramp, texel i = (i,i,i).
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i) * 3] = ramp[size_t(i) * 3 + 1] = ramp[size_t(i) * 3 + 2] = uint8_t(i);
    Ref<Texture1D> gradient(new Texture1D);
    gradient->create(256, FormatRGB888);
    gradient->bind();
    // This unpack alignment stays set for later uploads in the context.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gradient->uploadData(ramp.data());
    gradient->unbind();
    setState(*gradient, FilterLinear, WrapEdge);
    textureRegistry().add("hos_gradient", Ref<Texture>(gradient));

    // A fixed seed keeps the noise the same on every run. (u + 1)*127.5 maps a draw in [-1, 1]
    // onto 0..255.
    Random random(99);
    std::vector<uint8_t> grain(256 * 256 * 4);
    for (uint8_t& value : grain)
        value = uint8_t((random.uniform() + 1.0f) * 127.5f);
    Ref<Texture2D> noise(new Texture2D);
    noise->create(256, 256, FormatRGBA8888);
    noise->bind();
    noise->uploadData(grain.data());
    noise->unbind();
    setState(*noise, FilterLinear, WrapRepeat);
    textureRegistry().add("noise", Ref<Texture>(noise));

    // Random unit vectors, as the demo makes them: three Gaussian draws from
    // state 1 per texel, normalised.
    Random directions(1);
    // 32 x 32 texels of three floats each. The length is floored at 1e-6 so a zero draw does not
    // divide by zero.
    std::vector<float> vectors(32 * 32 * 3);
    for (size_t i = 0; i < vectors.size(); i += 3) {
        for (int c = 0; c < 3; ++c)
            vectors[i + size_t(c)] = directions.gaussian(1.0f);
        const float length =
            std::max(std::sqrt(vectors[i] * vectors[i] + vectors[i + 1] * vectors[i + 1] + vectors[i + 2] * vectors[i + 2]), 1e-6f);
        for (int c = 0; c < 3; ++c)
            vectors[i + size_t(c)] /= length;
    }
    Ref<Texture2D> normals(new Texture2D);
    normals->create(32, 32, FormatRGBFP32);
    normals->bind();
    normals->uploadData(vectors.data());
    normals->unbind();
    setState(*normals, FilterNearest, WrapRepeat);
    textureRegistry().add("random_normals", Ref<Texture>(normals));
}

Ref<Program> PostRig::loadProgram(const std::string& name)
{
    // Returns a null program if either stage fails to load or the link fails; only a failed
    // compile is logged. On success the program is registered under its name.
    ShaderLoader loader;
    loader.setIncludeDirectory(shaderFolder);
    Ref<Shader> vertex = loader.load(shaderFolder + name + ".vert", StageVertex);
    Ref<Shader> fragment = loader.load(shaderFolder + name + ".frag", StageFragment);
    Ref<Program> program(new Program(name));
    if (!vertex || !fragment)
        return Ref<Program>();
    program->setShader(StageVertex, vertex);
    program->setShader(StageFragment, fragment);
    if (!program->compile()) {
        Log::instance().printf("PostRig: unable to build %s", name.c_str());
        return Ref<Program>();
    }
    programRegistry().add(name, program);
    return program;
}

void PostRig::projectionCoefficients(float coefficients[5]) const
{
    // Elements 0, 5, 11, 14 and 15 are the only entries a perspective matrix's inverse leaves
    // non-zero. They are what the scene and SSAO programs receive as projCoeffs.
    const Matrix4 inverse = inverse4(projectionMatrix);
    const int elements[5] = {0, 5, 11, 14, 15};
    for (int i = 0; i < 5; ++i)
        coefficients[i] = inverse[elements[i]];
}

void PostRig::renderScene(Device& device, const SyntheticScene& scene)
{
    // Depth testing with CompareAlways makes every pixel's gl_FragDepth land regardless of earlier
    // depth. Culling is off for the full-screen strip.
    DepthStencilState depth;
    depth.depthTest = true;
    depth.depthFunction = CompareAlways;
    device.setDepthStencilState(depth);
    device.setBlendState(BlendState());
    RasterizerState raster;
    raster.cullEnabled = false;
    device.setRasterizerState(raster);
    device.setFramebuffer(sceneTarget);
    device.setProgram(sceneProgram);

    const Program& p = *sceneProgram;
    float coefficients[5];
    projectionCoefficients(coefficients);
    sceneProgram->setUniform1fv("projCoeffs", coefficients);
    sceneProgram->setUniformMatrix4fv("Projection", projectionMatrix.m);

    std::vector<float> planes, planeColours;
    for (const auto& plane : scene.planes) {
        planes.insert(planes.end(), {plane.normal.x, plane.normal.y, plane.normal.z, plane.distance});
        planeColours.insert(planeColours.end(), {plane.colour.x, plane.colour.y, plane.colour.z});
    }
    std::vector<float> spheres, sphereColours, sphereGlows;
    for (const auto& sphere : scene.spheres) {
        spheres.insert(spheres.end(), {sphere.centre.x, sphere.centre.y, sphere.centre.z, sphere.radius});
        sphereColours.insert(sphereColours.end(), {sphere.colour.x, sphere.colour.y, sphere.colour.z});
        sphereGlows.insert(sphereGlows.end(), {sphere.glow.x, sphere.glow.y, sphere.glow.z});
    }
    std::vector<float> lights, lightColours;
    for (const auto& light : scene.lights) {
        lights.insert(lights.end(), {light.position.x, light.position.y, light.position.z, light.range});
        lightColours.insert(lightColours.end(), {light.colour.x, light.colour.y, light.colour.z});
    }
    // Counts are capped at the scene's maxima, so extra objects are left out and arrays are sent
    // only for the objects drawn.
    const int planeCount = std::min<int>(int(scene.planes.size()), SyntheticScene::MAX_PLANES);
    const int sphereCount = std::min<int>(int(scene.spheres.size()), SyntheticScene::MAX_SPHERES);
    const int lightCount = std::min<int>(int(scene.lights.size()), SyntheticScene::MAX_LIGHTS);
    // Zero counts skip the array uploads, but the counts are always set, so an earlier scene's
    // count does not linger in the program.
    if (planeCount) {
        glUniform4fv(location(p, "planes"), planeCount, planes.data());
        glUniform3fv(location(p, "planeColours"), planeCount, planeColours.data());
    }
    if (sphereCount) {
        glUniform4fv(location(p, "spheres"), sphereCount, spheres.data());
        glUniform3fv(location(p, "sphereColours"), sphereCount, sphereColours.data());
        glUniform3fv(location(p, "sphereGlows"), sphereCount, sphereGlows.data());
    }
    if (lightCount) {
        glUniform4fv(location(p, "lights"), lightCount, lights.data());
        glUniform3fv(location(p, "lightColours"), lightCount, lightColours.data());
    }
    glUniform1i(location(p, "planeCount"), planeCount);
    glUniform1i(location(p, "sphereCount"), sphereCount);
    glUniform1i(location(p, "lightCount"), lightCount);
    sceneProgram->setUniform3f("ambient", scene.ambient.x, scene.ambient.y, scene.ambient.z);
    sceneProgram->setUniform3f("sky", scene.sky.x, scene.sky.y, scene.sky.z);

    // The scene shader samples no textures, so the sampler set is cleared.
    device.setSamplerSet(Ref<SamplerSet>());
    device.setVertexArrayObject(sceneArray);
    device.drawArrays(PrimitiveTriangleStrip, 0, 4);
    // The vertex array, depth and rasterizer states return to their defaults so later passes start
    // clean.
    device.setVertexArrayObject(Ref<VertexArrayObject>());
    device.setDepthStencilState(DepthStencilState());
    device.setRasterizerState(RasterizerState());
}

void PostRig::handCamera(BlitEngine& chain, const Matrix4& previousView, const Matrix4& view) const
{
    const float n = nearPlane(), f = farPlane();
    if (chain.ssao) {
        chain.ssao->near = n;
        chain.ssao->far = f;
        projectionCoefficients(chain.ssao->projCoeffs);
    }
    // cameraRange is near, far, far - near and -near*far, e.g. 0.1 and 100 give {0.1, 100, 99.9,
    // -10}.
    const float range[4] = {n, f, f - n, -(n * f)};
    std::copy(range, range + 4, chain.cameraRange);
    if (chain.motionBlur) {
        // The current matrix undoes projection and view. The previous one applies the last frame's
        // view and projection. Both are skipped without motion blur.
        chain.motionBlur->currentMatrix = inverse4(projectionMatrix * view);
        chain.motionBlur->previousMatrix = projectionMatrix * previousView;
    }
}

Pixels PostRig::readTexture(const Texture& texture)
{
    Pixels pixels;
    pixels.width = texture.width();
    pixels.height = texture.height();
    pixels.values.resize(size_t(pixels.width) * size_t(pixels.height) * 4);
    glBindTexture(texture.target(), texture.handle());
    // Pack alignment 1 keeps rows tightly packed; it stays set afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(texture.target(), 0, GL_RGBA, GL_FLOAT, pixels.values.data());
    glBindTexture(texture.target(), 0);
    return pixels;
}

Pixels PostRig::readBackbuffer(int width, int height)
{
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.values.resize(size_t(width) * size_t(height) * 4);
    // glFinish makes sure drawing has completed before the back buffer is read. Rows come back
    // bottom first.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.values.data());
    return pixels;
}

bool PostRig::savePicture(const Pixels& pixels, const std::string& fileName)
{
    Image image;
    image.width = pixels.width;
    image.height = pixels.height;
    image.components = 3;
    image.format = Image::FORMAT_RGB_888;
    image.pixels.reset(static_cast<uint8_t*>(std::malloc(image.byteCount())));
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            for (int c = 0; c < 3; ++c)
                image.pixels[(size_t(y) * size_t(pixels.width) + size_t(x)) * 3 + size_t(c)] =
                    uint8_t(std::clamp(pixels.at(x, y)[c], 0.0f, 1.0f) * 255.0f + 0.5f);
    return ImageEncoder::savePNG(fileName, image);
}

SyntheticScene nightScene()
{
    SyntheticScene scene;
    // A plane is a normal and a distance w, and the shader hits it at t = w / dot(normal, ray).
    // This floor with w = -1.5 is hit by downward rays.
    scene.planes.push_back({{0, 1, 0}, -1.5f, {0.45f, 0.45f, 0.5f}});
    scene.planes.push_back({{0, 0, 1}, -14.0f, {0.35f, 0.3f, 0.3f}});
    scene.planes.push_back({{1, 0, 0}, -5.0f, {0.5f, 0.3f, 0.3f}});
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 8; ++i)
            scene.spheres.push_back({{-3.5f + float(i), -1.05f + 0.6f * float(row), -5.0f - 2.0f * float(row)},
                                     0.45f,
                                     {0.7f, 0.6f, 0.45f},
                                     {0, 0, 0}});
    const Vector3 lamps[4] = {{2.0f, 6.0f, 3.0f}, {6.0f, 2.0f, 1.0f}, {1.0f, 2.0f, 6.0f}, {5.0f, 5.0f, 2.0f}};
    for (int i = 0; i < 4; ++i) {
        // Each lamp is a small glowing sphere with a light at the same centre, colour 0.4 of the
        // glow and range 6, e.g. i = 2 sits at (1, 1.6, -8).
        const Vector3 at{-3.0f + 2.0f * float(i), 1.0f + 0.3f * float(i), -6.0f - float(i)};
        scene.spheres.push_back({at, 0.07f, {1, 1, 1}, lamps[i]});
        scene.lights.push_back({at, 6.0f, lamps[i] * 0.4f});
    }
    scene.ambient = {0.02f, 0.02f, 0.04f};
    scene.sky = {0.01f, 0.015f, 0.04f};
    return scene;
}

// Deferred shading of a scene graph: the G-buffer pass, one additive draw of
// points per light type, the light particles and the overlay.
#include "deferred/DeferredScene.h"

#include "content/Registry.h"
#include "core/Log.h"
#include "rend/Device.h"
#include "rend/SamplerSetBuilder.h"
#include "scene/CubeLight.h"
#include "scene/ProjectiveLight.h"

#include <cstddef>
#include <cstring>
#include <algorithm>
#include <iterator>

namespace {

// The position in this table is the program index shared by programs, samplerSets and lightArrays:
// the first eight entries are drawn by renderLightType with the light's type as index, the next
// eight are the shadowed variants at 8 plus the type (as SHADOWED_SPOT_PROGRAM and
// SHADOWED_PROJECTIVE_PROGRAM index them), and the last is the particle program.
const char* const PROGRAM_NAMES[] = {
    "deferred/dirlight",           "deferred/pointlight",           "deferred/spotlight",
    "deferred/arealight",          "deferred/linearlight",          "deferred/cubelight",
    "deferred/ambientlight",       "deferred/projectivelight",      "deferred/dirlight_shadow",
    "deferred/pointlight_shadow",  "deferred/spotlight_shadow",     "deferred/arealight_shadow",
    "deferred/linearlight_shadow", "deferred/cubelight_shadow",     "deferred/ambientlight_shadow",
    "deferred/projectivelight_shadow", "deferred/light_particle",
};
// Adding or removing a program means changing this table and PROGRAM_COUNT together, or the build
// stops here.
static_assert(std::size(PROGRAM_NAMES) == DeferredScene::PROGRAM_COUNT);

// Every light program gets the same bindings; those it does not declare are
// skipped by the builder with its log line.
struct SamplerBinding {
    const char* sampler;
    const char* texture;
};
// The builder binds these six pairs to every light program found; proj_tex and particle both start
// on the same texture, and cube and projective lights rebind their own per draw.
const SamplerBinding LIGHT_SAMPLERS[] = {
    {"diffuse_specular", "diffuse_specular"}, {"normal_depth", "normal_depth"},
    {"depth", "backbuffer_depth"},            {"cubemap", "cubemaps/viruslight"},
    {"proj_tex", "pointlight"},               {"particle", "pointlight"},
};

// Albedo and specular start black; normal_depth starts facing the viewer at
// the far plane, which the light programs read as sky.
const float CLEAR_DIFFUSE_SPECULAR[4] = {0, 0, 0, 0};
const float CLEAR_NORMAL_DEPTH[4] = {0, 0, 1, 1};

// Programs whose absence is worth a line: they would draw if their lights
// or the particle pass existed.
bool isDrawnOptionalProgram(int index)
{
    // Only these three indices get a log line when missing; the other optional shadowed programs
    // are left out silently.
    return index == DeferredScene::SHADOWED_SPOT_PROGRAM || index == DeferredScene::SHADOWED_PROJECTIVE_PROGRAM ||
           index == DeferredScene::LIGHT_PARTICLE_PROGRAM;
}

Ref<Texture> findTexture(const std::string& name)
{
    // The lookup the SamplerSetBuilder calls for each texture name in LIGHT_SAMPLERS.
    return Ref<Texture>(textureRegistry().find(name));
}

Ref<Framebuffer> findFramebuffer(const char* name)
{
    Ref<Framebuffer> framebuffer(framebufferRegistry().find(name));
    // A missing framebuffer does not fail initiate: an empty gbuffer skips renderGeometry, and an
    // empty lightAccumulation skips the lights, the particles and the overlay.
    if (!framebuffer)
        Log::instance().printf("DeferredScene::initiate() no framebuffer %s: its pass is skipped", name);
    return framebuffer;
}

} // namespace

const char* DeferredScene::programName(int index)
{
    // Out-of-range indices, negatives included, give nullptr rather than reading past the table.
    return index >= 0 && index < PROGRAM_COUNT ? PROGRAM_NAMES[index] : nullptr;
}

DeferredScene::DeferredScene() = default;
DeferredScene::~DeferredScene() = default;

bool DeferredScene::initiate()
{
    // The state set starts without a device; renderGeometry assigns the frame's device before each
    // use.
    stateSet = new StateSet(Ref<Device>());
    scene = buildScene();
    // The scene must exist before initiateLights, which gathers the lights from its root; the
    // framebuffers are looked up only when both steps succeed.
    if (!scene || !initiateLights())
        return false;
    gbuffer = findFramebuffer("gbuffer");
    lightAccumulation = findFramebuffer("light_accumulation");
    return true;
}

bool DeferredScene::findPrograms()
{
    Log& log = Log::instance();
    // Clearing first lets this run again; on success both vectors hold exactly PROGRAM_COUNT
    // entries, aligned by index.
    programs.clear();
    samplerSets.clear();
    for (int index = 0; index < PROGRAM_COUNT; ++index) {
        Ref<Program> program(programRegistry().find(PROGRAM_NAMES[index]));
        programs.push_back(program);
        if (!program) {
            // The eight plain light programs are required: one missing fails initiateLights and so
            // initiate.
            if (index < LIGHT_TYPES) {
                log.printf("DeferredScene::initiateLights() unable to find shader: %s", PROGRAM_NAMES[index]);
                return false;
            }
            if (isDrawnOptionalProgram(index))
                log.printf("DeferredScene::initiateLights() no shader %s: its draws are skipped", PROGRAM_NAMES[index]);
            // An empty sampler set keeps samplerSets index-aligned with programs, so
            // useLightProgram can index both with the same number.
            samplerSets.emplace_back();
            continue;
        }
        SamplerSetBuilder builder;
        builder.begin(program);
        for (const SamplerBinding& binding : LIGHT_SAMPLERS)
            builder.addTexture(binding.sampler, binding.texture, findTexture);
        samplerSets.push_back(builder.samplerSet());
    }
    return true;
}

bool DeferredScene::initiateLights()
{
    // Rerunning this rebuilds the programs, the light list, its ranges, the buffer and the vertex
    // arrays, so every light-side member is replaced together.
    if (!findPrograms())
        return false;

    lights = gatherLights(scene ? scene->root.get() : nullptr);
    if (lights.empty()) {
        Log::instance().write("DeferredScene::initiateLights() no lights defined");
        return false;
    }
    // lightRanges needs the sorted order; the copied ranges stay fixed until initiateLights runs
    // again.
    sortLights(lights);
    const LightRanges ranges = lightRanges(lights);
    std::copy(std::begin(ranges.start), std::end(ranges.start), typeStart);
    std::copy(std::begin(ranges.firstShadowed), std::end(ranges.firstShadowed), firstShadowed);

    // A stream buffer: its contents are rewritten every frame.
    lightBuffer = new VertexBuffer();
    lightBuffer->setStride(sizeof(LightVertex));
    // Offsets 0, 12, 24 and 36 in the 48-byte vertex; the parameters ride in the NORMAL slot and
    // the direction in TEXCOORD.
    lightBuffer->addAttribute(VertexBuffer::POSITION, offsetof(LightVertex, position), 3);
    lightBuffer->addAttribute(VertexBuffer::NORMAL, offsetof(LightVertex, parameters), 3);
    lightBuffer->addAttribute(VertexBuffer::COLOR, offsetof(LightVertex, colour), 3);
    lightBuffer->addAttribute(VertexBuffer::TEXCOORD, offsetof(LightVertex, direction), 3);
    lightBuffer->create();
    lightBuffer->bind();
    // Storage only, with no data: 10 lights reserve 480 bytes, filled by writeLightBuffer each
    // frame before the lights are drawn.
    lightBuffer->bufferData(0, static_cast<GLsizeiptr>(sizeof(LightVertex) * lights.size()), nullptr);
    lightBuffer->unbind();

    // One vertex array per program index, empty where the program is missing, so lightArrays stays
    // aligned with programs.
    lightArrays.clear();
    for (const Ref<Program>& program : programs)
        lightArrays.push_back(program ? VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), lightBuffer.get())
                                      : Ref<VertexArrayObject>());
    return true;
}

void DeferredScene::terminate()
{
    programs.clear();
    samplerSets.clear();
    // The raw light pointers are dropped before the scene that owns them is released.
    lights.clear();
    lightArrays.clear();
    cameras.clear();
    lightBuffer.reset();
    currentCamera.reset();
    stateSet.reset();
    scene.reset();
    gbuffer.reset();
    lightAccumulation.reset();
}

void DeferredScene::update(float time, float)
{
    // Before a successful initiate, or after terminate, the call does nothing.
    if (!scene)
        return;
    scene->time = time;
    scene->update();
}

Camera* DeferredScene::camera() const
{
    // currentCamera may hold any node, so its kind is checked before the cast.
    if (!currentCamera || currentCamera->kind != Node::KIND_CAMERA)
        return nullptr;
    return static_cast<Camera*>(currentCamera.get());
}

Ref<SSAOEngine> DeferredScene::ssaoEngine() const
{
    return postChain ? postChain->ssao : Ref<SSAOEngine>();
}

void DeferredScene::render(Device& device, float time, float)
{
    Camera* current = camera();
    // A missing state set means initiate never ran or terminate did; nothing in the frame can be
    // drawn then.
    if (!current || !scene || !stateSet) {
        if (!reportedNoCamera)
            Log::instance().write("DeferredScene::render() no camera or no scene: nothing is drawn");
        // The flag is never cleared, so the message appears at most once for the part's lifetime.
        reportedNoCamera = true;
        return;
    }
    // The order matters: the camera matrices fill projCoeffs, handOffToPostChain copies them and
    // reads previousView before replacing it, and the light buffer (with each projective light's
    // texture matrix) is written before any light is drawn.
    setCameraMatrices(device, *current);
    handOffToPostChain(*current, time);
    const Matrix4& view = current->view;
    writeLightBuffer(view);
    device.beginPass("gbuffer");
    renderGeometry(device, view);
    device.endPass();
    // The G-buffer pass above runs even when there is no accumulation target; the lights,
    // particles and overlay need one.
    if (lightAccumulation) {
        device.beginPass("lights");
        renderLights(device, view);
        if (lightParticles)
            renderLightParticles(device);
        device.endPass();
        renderOverlay(device, view, time);
    }
    if (postChain)
        postChain->render(device);
}

void DeferredScene::renderOverlay(Device&, const Matrix4&, float) {}

void DeferredScene::setCameraMatrices(Device& device, Camera& current)
{
    // The picture is as wide as the G-buffer it is drawn into.
    const Ref<Framebuffer>& target = gbuffer ? gbuffer : lightAccumulation;
    // The height check avoids dividing by zero; a 1920 x 1080 target gives an aspect of about
    // 1.778.
    if (target && target->height() > 0)
        current.setAspect(static_cast<float>(target->width()) / static_cast<float>(target->height()));
    // Computed after setAspect, so the inverse matches the projection just updated.
    const Matrix4 inverseProjection = inverse4(current.projection);
    device.setMatrix4(UniformProjectionMatrix, current.projection.m);
    device.setMatrix4(UniformProjectionMatrixInverse, inverseProjection.m);
    // The directional light program turns its world direction into view
    // space with it, even in a frame without a G-buffer pass.
    device.setMatrix3(UniformViewNormalMatrix, upperLeft3x3(current.view).m);
    // These five elements of the inverse projection become projCoeffs, which useLightProgram
    // uploads and handOffToPostChain copies to the occlusion engine.
    const int coefficients[5] = {0, 5, 11, 14, 15};
    for (int i = 0; i < 5; ++i)
        projCoeffs[i] = inverseProjection[coefficients[i]];
}

void DeferredScene::handOffToPostChain(const Camera& current, float time)
{
    const Matrix4& view = current.view;
    if (postChain) {
        BlitEngine& chain = *postChain;
        const float nearPlane = current.nearPlane, farPlane = current.farPlane;
        if (chain.ssao) {
            chain.ssao->near = nearPlane;
            chain.ssao->far = farPlane;
            std::copy(std::begin(projCoeffs), std::end(projCoeffs), chain.ssao->projCoeffs);
            // The occlusion pass installs it as the device's inverse projection.
            chain.ssao->inverseProjection = inverse4(current.projection);
        }
        // With near 0.1 and far 100 this gives {0.1, 100, 99.9, -10}.
        const float cameraRange[4] = {nearPlane, farPlane, farPlane - nearPlane, -(nearPlane * farPlane)};
        std::copy(std::begin(cameraRange), std::end(cameraRange), chain.cameraRange);
        chain.noiseParams[1] = time;
        if (chain.motionBlur) {
            chain.motionBlur->currentMatrix = inverse4(current.projection * view);
            chain.motionBlur->previousMatrix = current.projection * previousView;
        }
    }
    // Updated even without a post chain, so a chain attached later starts from the right view.
    previousView = view;
}

void DeferredScene::writeLightBuffer(const Matrix4& view)
{
    if (!lightBuffer || lights.empty())
        return;
    lightBuffer->bind();
    // When mapping fails nothing is written and the buffer keeps last frame's vertices; the buffer
    // is unbound either way.
    if (void* mapped = lightBuffer->map(1)) {
        // One normal matrix per frame, shared by every light's vertex.
        const Matrix3 normalMatrix = viewNormalMatrix(view);
        auto* out = static_cast<unsigned char*>(mapped);
        for (Light* light : lights) {
            // Vertex i belongs to lights[i], which is what lets the draws use light indices as
            // first-vertex numbers.
            const LightVertex vertex = lightVertex(*light, view, normalMatrix);
            // The mapping is write-only: written in order, never read.
            std::memcpy(out, &vertex, sizeof(vertex));
            out += sizeof(vertex);
        }
        lightBuffer->unmap();
    }
    lightBuffer->unbind();
}

void DeferredScene::renderGeometry(Device& device, const Matrix4& view)
{
    if (!gbuffer)
        return;
    // The reciprocal size the programs read as "viewport": a 1920-wide target gives about
    // 0.000521; renderLights overwrites it for its own target.
    viewport[0] = 1.0f / static_cast<float>(gbuffer->width());
    viewport[1] = 1.0f / static_cast<float>(gbuffer->height());
    device.setFramebuffer(gbuffer);
    // Colour buffer 0 is cleared to black and buffer 1 to the sky value, then depth to the far
    // value 1 with stencil 0.
    device.clearColorBuffer(0, CLEAR_DIFFUSE_SPECULAR);
    device.clearColorBuffer(1, CLEAR_NORMAL_DEPTH);
    device.clearDepthStencilBuffer(1.0f, 0);

    // Rebound every frame, so the state set always speaks to the device now drawing.
    stateSet->device = Ref<Device>(&device);
    stateSet->reset();
    device.setBlendState(BlendState());
    DepthStencilState depth;
    depth.depthTest = true;
    depth.depthFunction = CompareLequal;
    depth.depthWrite = true;
    device.setDepthStencilState(depth);
    device.setRasterizerState(RasterizerState());
    scene->render(view, stateSet, 0);
}

void DeferredScene::renderLights(Device& device, const Matrix4& view)
{
    // Called only when lightAccumulation exists, as render checks.
    viewport[0] = 1.0f / static_cast<float>(lightAccumulation->width());
    viewport[1] = 1.0f / static_cast<float>(lightAccumulation->height());
    device.setFramebuffer(lightAccumulation);
    // The default clear colour is opaque black.
    device.clearColorBuffer(0, accumulationClearColour);

    // Additive blending lets each light's points add onto the accumulation; no depth test or write
    // and no culling, so no light is discarded by the G-buffer's depth or the points' facing.
    device.setBlendState(BlendState::additive());
    DepthStencilState noDepth;
    noDepth.depthTest = false;
    noDepth.depthWrite = false;
    device.setDepthStencilState(noDepth);
    RasterizerState noCulling;
    noCulling.cullEnabled = false;
    device.setRasterizerState(noCulling);

    // Empty types are skipped before their program is even bound.
    for (int type = 0; type < LIGHT_TYPES; ++type)
        if (typeStart[type + 1] > typeStart[type])
            renderLightType(device, type, view);
}

bool DeferredScene::useLightProgram(Device& device, int index)
{
    // The size check also covers a call before findPrograms has filled the vector; the result is
    // then false.
    const Ref<Program>& program = programs.size() > size_t(index) ? programs[size_t(index)] : Ref<Program>();
    if (!program)
        return false;
    device.setProgram(program);
    // These uniforms are set on every bind because viewport differs between the passes.
    program->setUniform2f("viewport", viewport[0], viewport[1]);
    program->setUniform1fv("projCoeffs", projCoeffs);
    program->setUniform3f("XAxis", 1, 0, 0);
    program->setUniform3f("YAxis", 0, 1, 0);
    // samplerSets and lightArrays are indexed in step with programs, as findPrograms and
    // initiateLights build them.
    device.setSamplerSet(samplerSets[size_t(index)]);
    device.setVertexArrayObject(lightArrays[size_t(index)]);
    return true;
}

void DeferredScene::renderLightType(Device& device, int type, const Matrix4& view)
{
    if (!useLightProgram(device, type))
        return;
    const int first = typeStart[type];
    const int count = typeStart[type + 1] - first;
    // Unshadowed spots go in one draw, shadowed ones one at a time: five spots from index 12 with
    // firstShadowed 3 draw 12 to 14 together, then 15 and 16 singly.
    if (type == Light::SPOT) {
        // -1 means no spot casts shadows, so the whole range is unshadowed.
        const int unshadowed = firstShadowed[type] < 0 ? count : firstShadowed[type];
        if (unshadowed > 0)
            device.drawArrays(PrimitivePoints, first, unshadowed);
        if (unshadowed < count)
            renderShadowedSpots(device, first + unshadowed, first + count);
    } else if (type == Light::CUBE) {
        // Each cube light needs its own cube map and matrix, so they are drawn one point at a time
        // on the program renderLightType bound.
        renderCubeLights(device, view);
    } else if (type == Light::PROJECTIVE) {
        renderProjectiveLights(device);
    } else {
        device.drawArrays(PrimitivePoints, first, count);
    }
    // The vertex array is unbound after each type, whichever branch drew it.
    device.setVertexArrayObject({});
}

void DeferredScene::renderShadowedSpots(Device& device, int first, int end)
{
    // Without the shadowed spot program, shadowed spots are not drawn at all.
    if (!useLightProgram(device, SHADOWED_SPOT_PROGRAM))
        return;
    for (int i = first; i < end; ++i) {
        Light& light = *lights[size_t(i)];
        // A shadowed light is drawn alone, so a disabled one is simply left out.
        if (!light.enabled)
            continue;
        device.setSampler("shadowmap", light.shadowMap);
        device.setMatrix4(UniformShadowMatrix, light.shadowMatrix.m);
        device.drawArrays(PrimitivePoints, i, 1);
    }
}

void DeferredScene::renderCubeLights(Device& device, const Matrix4& view)
{
    // The cube program was bound by renderLightType; only the per-light sampler and matrix change
    // between draws.
    for (int i = typeStart[Light::CUBE]; i < typeStart[Light::CUBE + 1]; ++i) {
        CubeLight& light = static_cast<CubeLight&>(*lights[size_t(i)]);
        device.setSampler("cubemap", light.cubeMap);
        // View space to the light's own space, where the cube map hangs.
        const Matrix4 textureMatrix = inverse4(view * light.transform.world);
        device.setMatrix4(UniformTextureMatrix, textureMatrix.m);
        device.drawArrays(PrimitivePoints, i, 1);
    }
}

void DeferredScene::renderProjectiveLights(Device& device)
{
    const int first = typeStart[Light::PROJECTIVE];
    const int end = typeStart[Light::PROJECTIVE + 1];
    // Each projective light has its own texture, so even the unshadowed ones are drawn singly;
    // with firstShadowed -1 every light in the range counts as unshadowed.
    const int unshadowed = firstShadowed[Light::PROJECTIVE] < 0 ? end - first : firstShadowed[Light::PROJECTIVE];
    for (int i = first; i < first + unshadowed; ++i) {
        ProjectiveLight& light = static_cast<ProjectiveLight&>(*lights[size_t(i)]);
        device.setSampler("proj_tex", light.texture);
        device.setMatrix4(UniformTextureMatrix, light.textureMatrix.m);
        device.drawArrays(PrimitivePoints, i, 1);
    }
    if (first + unshadowed >= end)
        return;
    // The shadowed variant replaces the plain projective program for the rest of the range; if it
    // is missing those lights are not drawn.
    if (!useLightProgram(device, SHADOWED_PROJECTIVE_PROGRAM))
        return;
    for (int i = first + unshadowed; i < end; ++i) {
        ProjectiveLight& light = static_cast<ProjectiveLight&>(*lights[size_t(i)]);
        device.setSampler("proj_tex", light.texture);
        device.setSampler("shadowmap", light.shadowMap);
        device.setMatrix4(UniformTextureMatrix, light.textureMatrix.m);
        device.setMatrix4(UniformShadowMatrix, light.shadowMatrix.m);
        device.drawArrays(PrimitivePoints, i, 1);
    }
}

void DeferredScene::renderLightParticles(Device& device)
{
    if (!useLightProgram(device, LIGHT_PARTICLE_PROGRAM))
        return;
    // Safe to index directly: useLightProgram returned true only because this program exists.
    programs[LIGHT_PARTICLE_PROGRAM]->setUniform1f("radiusScale", particleRadiusScale);
    // Particles reuse the light buffer and draw only the point and cube ranges, each as one draw.
    for (int type : {Light::POINT, Light::CUBE}) {
        const int count = typeStart[type + 1] - typeStart[type];
        if (count > 0)
            device.drawArrays(PrimitivePoints, typeStart[type], count);
    }
    device.setVertexArrayObject({});
}

// The post chain's frame: effect passes in their fixed order, the composite
// into the back buffer, and the "BLIT" settings chunk.
#include "post/BlitEngine.h"

#include "content/Registry.h"
#include "core/Log.h"
#include "core/Random.h"
#include "post/SettingsChunk.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/SamplerSetBuilder.h"
#include "rend/ScreenQuad.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <utility>

namespace {

const char* const TAG = "BLIT";
constexpr int QUAD_STRIDE = 8;
// The film noise texture tiles the screen every 256 pixels.
constexpr float NOISE_TILE = 0.00390625f;

const char* const COMPOSITE_PROGRAMS[BlitEngine::VARIANT_COUNT] = {
    "post/blit",     "post/blit_ssao",     "post/blit_glow",     "post/blit_glow_ssao",
    "post/blit_dof", "post/blit_dof_ssao", "post/blit_dof_glow", "post/blit_dof_glow_ssao",
};

// Uniform names the composite sets each frame; they are kept as strings once so each setUniform
// call reuses them.
const std::string LUT_FADE = "lut_fade";
const std::string DISTORT_PARAMS = "distortParams";
const std::string GAMMA_PARAMS = "gammaParams";
const std::string NOISE_PARAMS = "noiseParams";
const std::string INV_VIEWPORT = "invViewport";
const std::string CAMERA_RANGE = "CameraRange";
const std::string DOF_PARAMS = "DOFParams";

// Sampler name and the texture it reads.
using Binding = std::pair<const char*, std::string>;

// Looks up a shared framebuffer by name and wraps it in a Ref. The composite's checks on
// findProgram's result show the lookup can come back empty.
Ref<Framebuffer> findFramebuffer(const char* name)
{
    return Ref<Framebuffer>(framebufferRegistry().find(name));
}

Ref<Program> findProgram(const char* name)
{
    return Ref<Program>(programRegistry().find(name));
}

Ref<Texture> findTexture(const std::string& name)
{
    return Ref<Texture>(textureRegistry().find(name));
}

// Builds one program's sampler set by binding each sampler name to the texture named beside it.
// findTexture resolves the texture names, so the texture registry must already hold them.
Ref<SamplerSet> buildSet(const Ref<Program>& program, const std::vector<Binding>& bindings)
{
    SamplerSetBuilder builder;
    builder.begin(program);
    for (const Binding& binding : bindings)
        builder.addTexture(binding.first, binding.second, findTexture);
    return builder.samplerSet();
}

// The three sets of a ping-pong engine: the scene, the first framebuffer's
// colour and the second's, each read as "tex".
MultiPassEngine::SamplerSets pingPongSets(const Ref<Program>& program, const std::string& scene,
                                          const std::string& secondColour)
{
    // The order is fixed: the scene set, then blur_temp's colour, then the second framebuffer's
    // colour. Each effect is drawn into blur_temp first and finished in the second framebuffer.
    return {buildSet(program, {{"tex", scene}}), buildSet(program, {{"tex", "blur_temp_color"}}),
            buildSet(program, {{"tex", secondColour}})};
}

// An engine without its program draws nothing; say so once, at start-up.
void reportMissingProgram(const Ref<Program>& program, const char* name)
{
    // This only logs. init still carries on, and at draw time the engine draws nothing for that
    // pass.
    if (!program)
        Log::instance().printf("BlitEngine::init: missing program %s, its pass draws nothing", name);
}

// The composite's quad, counted by the BlitEngines that hold it (the device
// may hold it a while longer, as the quad it drew with last).
struct SharedQuad {
    Ref<VertexBuffer> quad;
    // Counts the BlitEngines that took the quad in init. The destructor lowers it, and at zero the
    // quad is released.
    int engines = 0;
};

SharedQuad& processQuad()
{
    // This is a function-local static, built on first use and shared by every BlitEngine in the
    // process.
    static SharedQuad shared;
    return shared;
}

} // namespace

BlitEngine::BlitEngine() = default;

// An engine whose init never reached the quad step has no screenQuad and returns early. That keeps
// the shared count from being lowered for a quad it never took.
BlitEngine::~BlitEngine()
{
    // The engines, sets and programs go with the members; the shared quad
    // goes with the last BlitEngine, while the GL context is still current.
    if (!screenQuad)
        return;
    // The engine's own reference is dropped before the shared one. When the count reaches zero,
    // only the shared slot and the device's last-used reference are left.
    screenQuad.reset();
    SharedQuad& shared = processQuad();
    if (--shared.engines == 0)
        shared.quad.reset();
}

const Ref<VertexBuffer>& BlitEngine::sharedScreenQuad()
{
    return processQuad().quad;
}

// Steps run in order: the engines first, then the shared quad, then the eight composites. Calling
// init again does not take the quad a second time, because screenQuad is already set. A failure
// can leave some engines and programs assigned.
bool BlitEngine::init(const std::string& gradientTexture, int backbufferWidth, int backbufferHeight)
{
    width = backbufferWidth;
    height = backbufferHeight;
    if (!initEngines())
        return false;

    if (!screenQuad) {
        SharedQuad& shared = processQuad();
        if (!shared.quad) {
            // The quad is created only when no engine holds it, and the stride is set at creation
            // only. Later engines reuse it as it is.
            shared.quad = createScreenQuad();
            if (!shared.quad) {
                Log::instance().write("BlitEngine::init: unable to create the screen quad");
                return false;
            }
            shared.quad->setStride(QUAD_STRIDE);
        }
        screenQuad = shared.quad;
        ++shared.engines;
    }
    return resolveComposites(gradientTexture);
}

// Each engine is created, then started over a framebuffer pair. The first failing start returns
// false, leaving the engines created before it assigned. A missing program is only reported.
bool BlitEngine::initEngines()
{
    const Ref<Framebuffer> ssaoBuffer = findFramebuffer("ssao_buffer");
    const Ref<Framebuffer> blurTemp = findFramebuffer("blur_temp");
    const Ref<Framebuffer> dof = findFramebuffer("dof");
    const Ref<Framebuffer> blur = findFramebuffer("blur");

    std::string scene = "light_accumulation";
    ssao = new SSAOEngine();
    if (!ssao->init(ssaoBuffer, ssaoBuffer))
        return false;
    reportMissingProgram(ssao->program, "post/ssao");
    ssaoSets = {buildSet(ssao->program, {{"depth_buffer", "backbuffer_depth"},
                                         {"normal_depth", "normal_depth"},
                                         {"color_buffer", scene},
                                         {"rotate", "random_normals"}})};
    // From here on, every engine reads the SSAO output as its scene instead of the raw light
    // accumulation.
    scene = "ssao_buffer";

    dofBlur = new BlurEngine(findProgram("post/blur"));
    if (!dofBlur->init(blurTemp, dof))
        return false;
    reportMissingProgram(dofBlur->program, "post/blur");
    // The depth-of-field blur ends in dof_color, which the composite samples as dof_buffer.
    dofBlurSets = pingPongSets(dofBlur->program, scene, "dof_color");

    motionBlur = new MotionBlurEngine(findProgram("post/motion_blur"));
    if (!motionBlur->init(blurTemp, dof))
        return false;
    reportMissingProgram(motionBlur->program, "post/motion_blur");
    // Motion blur renders into the same blurTemp and dof pair, so it replaces the depth-of-field
    // blur rather than adding to it.
    motionBlurSets = {buildSet(motionBlur->program, {{"color_buffer", scene}, {"depth_buffer", "backbuffer_depth"}})};

    radialBlur = new RadialBlurEngine(findProgram("post/radial_blur"));
    if (!radialBlur->init(blurTemp, blur))
        return false;
    reportMissingProgram(radialBlur->program, "post/radial_blur");
    radialBlurSets = pingPongSets(radialBlur->program, scene, "blur_color");

    glow = new GlowEngine(findProgram("post/glow"));
    if (!glow->init(blurTemp, blur))
        return false;
    reportMissingProgram(glow->program, "post/glow");
    glowSets = pingPongSets(glow->program, scene, "blur_color");

    lightStreaks = new LightStreaksEngine(findProgram("post/lightstreaks"));
    if (!lightStreaks->init(blurTemp, blur))
        return false;
    reportMissingProgram(lightStreaks->program, "post/lightstreaks");
    lightStreaksSets = pingPongSets(lightStreaks->program, scene, "blur_color");
    return true;
}

// All eight programs get the same bindings. The first missing program stops the loop with false,
// and the variants after it stay as they were.
bool BlitEngine::resolveComposites(const std::string& gradientTexture)
{
    for (int index = 0; index < VARIANT_COUNT; ++index) {
        programs[index] = findProgram(COMPOSITE_PROGRAMS[index]);
        if (!programs[index]) {
            Log::instance().printf("BlitEngine::init: missing composite program %s", COMPOSITE_PROGRAMS[index]);
            return false;
        }
        // color_buffer reads ssao_buffer, the SSAO pass's output, so the composite always starts
        // from the SSAO-processed scene. The caller's gradientTexture is bound as color_grad.
        samplerSets[index] = buildSet(programs[index], {{"color_buffer", "ssao_buffer"},
                                                        {"depth_buffer", "backbuffer_depth"},
                                                        {"glow_buffer", "blur_color"},
                                                        {"dof_buffer", "dof_color"},
                                                        {"ssao_buffer", "ssao_buffer"},
                                                        {"diffuse_specular", "diffuse_specular"},
                                                        {"normal_depth", "normal_depth"},
                                                        {"color_lut", "color_map"},
                                                        {"color_grad", gradientTexture},
                                                        {"distort_lut", "noise"},
                                                        {"noise_lut", "noise"},
                                                        {"debug_buffer", "spotlight_sm_01"}});
    }
    return true;
}

void BlitEngine::updateVariant()
{
    // The index is the sum of the bits. For example, glow and depth of field both on gives 2 + 4 =
    // 6, which selects "post/blit_dof_glow". Only the glow and depth-of-field bits are set here.
    variantIndex = effects[EffectGlow] || effects[EffectLightStreaks] || effects[EffectRadialBlur] ? VariantGlow : 0;
    if (effects[EffectDepthOfField])
        variantIndex += VariantDepthOfField;
}

void BlitEngine::render(Device& device)
{
    // The effects run first because the composite samples the framebuffers they write.
    renderEffects(device);
    renderComposite(device);
}

namespace {
// One engine's passes, marked for the benchmark under the engine's name.
void renderMarked(Device& device, const char* pass, MultiPassEngine* engine, const MultiPassEngine::SamplerSets& sets,
                  int passCount)
{
    // Engines are null until init creates them, and their passes are then skipped.
    if (!engine)
        return;
    device.beginPass(pass);
    engine->render(device, sets, passCount);
    device.endPass();
}
}

void BlitEngine::renderEffects(Device& device)
{
    // SSAO runs every frame with one pass, whatever the switches say, because the composite always
    // reads ssao_buffer.
    renderMarked(device, "post/ssao", ssao.get(), ssaoSets, 1);

    // Glow, light streaks and radial blur all write "blur": one of them a frame.
    if (effects[EffectGlow])
        renderMarked(device, "post/glow", glow.get(), glowSets, passCounts[EffectGlow]);
    else if (effects[EffectLightStreaks])
        renderMarked(device, "post/lightstreaks", lightStreaks.get(), lightStreaksSets, passCounts[EffectLightStreaks]);
    else if (effects[EffectRadialBlur])
        renderMarked(device, "post/radial_blur", radialBlur.get(), radialBlurSets, passCounts[EffectRadialBlur]);

    // Both write "dof".
    if (effects[EffectDepthOfField]) {
        // When both are on, motion blur wins. It runs one pass, while the depth-of-field blur
        // takes its pass count from index 0.
        if (effects[EffectMotionBlur])
            renderMarked(device, "post/motion_blur", motionBlur.get(), motionBlurSets, 1);
        else
            renderMarked(device, "post/blur", dofBlur.get(), dofBlurSets, passCounts[EffectStored]);
    }
}

void BlitEngine::renderComposite(Device& device)
{
    // The back buffer is bound before the program check, so it is bound even on frames where no
    // composite draws.
    device.setBackbuffer(width, height);
    const Ref<Program>& composite = programs[variantIndex];
    if (!composite)
        return;
    device.beginPass("composite");
    device.setProgram(composite);
    composite->setUniform1f(LUT_FADE, lutFade);
    composite->setUniform3f(DISTORT_PARAMS, distortParams[0], distortParams[1], distortParams[2]);
    composite->setUniform2f(GAMMA_PARAMS, gammaParams[0], gammaParams[1]);

    // The same starting seed always gives the same sequence of offsets. Writing the state back
    // moves the noise to a new offset each frame.
    Random random(noiseSeed);
    const float noiseX = random.uniform();
    const float noiseY = random.uniform();
    noiseSeed = random.state();
    composite->setUniform3f(NOISE_PARAMS, noiseX, noiseY, noiseParams[2]);

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    composite->setUniform2f(INV_VIEWPORT, (w * NOISE_TILE) / w, (h * NOISE_TILE) / h);

    if (effects[EffectDepthOfField]) {
        composite->setUniform4fv(CAMERA_RANGE, cameraRange);
        // This is recomputed each frame from the current values: the defaults (1, 1, 2) give 2 − 1
        // = 1. Both arrays are sent only when depth of field is on.
        dofParams[3] = dofParams[2] - dofParams[1];
        composite->setUniform4fv(DOF_PARAMS, dofParams);
    }

    device.setSamplerSet(samplerSets[variantIndex]);
    device.setVertexBuffer(screenQuad);
    // A four-vertex triangle strip over the shared screen quad.
    device.drawArrays(PrimitiveTriangleStrip, 0, 4);
    device.endPass();
}

bool BlitEngine::read(std::istream& stream)
{
    // The engines' chunks follow this one, so read refuses to run before init has created every
    // engine.
    if (!dofBlur || !glow || !lightStreaks || !ssao || !motionBlur || !radialBlur) {
        Log::instance().write("BlitEngine::read: the post chain is not initialised");
        return false;
    }
    // Floats: lutFade, distortParams, dofParams, gammaParams, noiseParams.
    float floats[14];
    bool switches[EFFECT_COUNT];
    int32_t counts[EFFECT_COUNT];
    // The header is parsed into locals first. If the tag, floats, flags or counts fail, no member
    // has been changed yet.
    if (!SettingsChunk::readTag(stream, TAG) || !SettingsChunk::readFloats(stream, floats, 14)
        || !SettingsChunk::readFlags(stream, switches, EFFECT_COUNT)
        || !SettingsChunk::readInts(stream, counts, EFFECT_COUNT))
        return false;
    lutFade = floats[0];
    // The split is 1 + 4 + 4 + 2 + 3 = 14 floats, in the same order that write emits them.
    std::copy(floats + 1, floats + 5, distortParams);
    std::copy(floats + 5, floats + 9, dofParams);
    std::copy(floats + 9, floats + 11, gammaParams);
    std::copy(floats + 11, floats + 14, noiseParams);
    std::copy(switches, switches + EFFECT_COUNT, effects);
    std::copy(counts, counts + EFFECT_COUNT, passCounts);

    // This engine order must match write's order, since each chunk is read back in sequence.
    MultiPassEngine* const engines[] = {dofBlur.get(), glow.get(), lightStreaks.get(),
                                        ssao.get(),    motionBlur.get(), radialBlur.get()};
    for (MultiPassEngine* engine : engines)
        if (!engine->read(stream))
            return false;
    // Runs only after every engine chunk has been read, so the switches just loaded pick the
    // composite.
    updateVariant();
    return true;
}

bool BlitEngine::write(std::ostream& stream)
{
    if (!dofBlur || !glow || !lightStreaks || !ssao || !motionBlur || !radialBlur) {
        Log::instance().write("BlitEngine::write: the post chain is not initialised");
        return false;
    }
    SettingsChunk::writeTag(stream, TAG);
    // The floats go out one group after another, in read's order: lutFade, distortParams,
    // dofParams, gammaParams, noiseParams. They are followed by the switches and pass counts.
    SettingsChunk::writeFloats(stream, &lutFade, 1);
    SettingsChunk::writeFloats(stream, distortParams, 4);
    SettingsChunk::writeFloats(stream, dofParams, 4);
    SettingsChunk::writeFloats(stream, gammaParams, 2);
    SettingsChunk::writeFloats(stream, noiseParams, 3);
    SettingsChunk::writeFlags(stream, effects, EFFECT_COUNT);
    SettingsChunk::writeInts(stream, passCounts, EFFECT_COUNT);

    MultiPassEngine* const engines[] = {dofBlur.get(), glow.get(), lightStreaks.get(),
                                        ssao.get(),    motionBlur.get(), radialBlur.get()};
    for (MultiPassEngine* engine : engines)
        if (!engine->write(stream))
            return false;
    // The result reflects the stream's state after every header and engine write has been done.
    return stream.good();
}

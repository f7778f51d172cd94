// The final composite: runs the post effects that are switched on, then draws
// the lit scene, glow, depth of field and the look-up textures into the back
// buffer with one of eight composite programs.
#pragma once

#include "core/Object.h"
#include "post/BlurEngine.h"
#include "post/GlowEngine.h"
#include "post/LightStreaksEngine.h"
#include "post/MotionBlurEngine.h"
#include "post/RadialBlurEngine.h"
#include "post/SSAOEngine.h"
#include "rend/BufferObject.h"
#include "rend/Program.h"
#include "rend/SamplerSet.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class Device;

class BlitEngine : public Object {
public:
    static constexpr int VARIANT_COUNT = 8;
    static constexpr int EFFECT_COUNT = 7;
    static constexpr uint32_t NOISE_SEED = 0x12345678u;

    // What each of the seven effect switches turns on; the same index holds
    // the pass count of that effect where it has one (index 0: the
    // depth-of-field blur's).
    enum Effect : int {
        EffectStored = 0,       // switch only stored and written
        EffectGlow = 1,
        EffectLightStreaks = 2,
        EffectUnused = 3,
        EffectDepthOfField = 4,
        EffectMotionBlur = 5,   // motion blur instead of the depth-of-field blur
        EffectRadialBlur = 6,
    };

    // Variant index bits: which composite program draws.
    enum VariantBit : int { VariantSSAO = 1, VariantGlow = 2, VariantDepthOfField = 4 };

    BlitEngine();
    ~BlitEngine() override;

    // Creates and initialises the engines over the chain's framebuffers,
    // builds every sampler set, takes the shared screen quad and resolves the
    // eight composite programs. False, with a log line naming it, when a
    // composite program is missing, or when an engine cannot start.
    bool init(const std::string& gradientTexture, int width, int height);
    // Glow bit when glow, light streaks or radial blur is on; depth-of-field
    // bit when depth of field is.
    void updateVariant();
    // One frame: SSAO, one of glow, light streaks or radial blur, depth of
    // field or motion blur, then the composite into the back buffer.
    void render(Device& device);
    // The "BLIT" chunk followed by the engines' chunks. Both need init to
    // have succeeded. A failing engine chunk leaves the fields read before it
    // in place and the variant as it was.
    bool read(std::istream& stream);
    bool write(std::ostream& stream);

    int variant() const { return variantIndex; }
    const Ref<Program>& program(int variant) const { return programs[variant]; }
    const Ref<SamplerSet>& samplerSet(int variant) const { return samplerSets[variant]; }
    // The composite's quad, shared by every BlitEngine; empty while none holds it.
    static const Ref<VertexBuffer>& sharedScreenQuad();

    // The engines and the sampler sets they draw with, reachable for their
    // own parameters (the renderer hands the camera to ssao and motionBlur).
    Ref<BlurEngine> dofBlur;
    MultiPassEngine::SamplerSets dofBlurSets;
    Ref<GlowEngine> glow;
    MultiPassEngine::SamplerSets glowSets;
    Ref<LightStreaksEngine> lightStreaks;
    MultiPassEngine::SamplerSets lightStreaksSets;
    Ref<SSAOEngine> ssao;
    MultiPassEngine::SamplerSets ssaoSets;
    Ref<MotionBlurEngine> motionBlur;
    MultiPassEngine::SamplerSets motionBlurSets;
    Ref<RadialBlurEngine> radialBlur;
    MultiPassEngine::SamplerSets radialBlurSets;

    // Settings the owner may change between frames (call updateVariant after
    // changing switches).
    bool effects[EFFECT_COUNT] = {};
    int32_t passCounts[EFFECT_COUNT] = {4, 1, 1, 1, 1, 1, 1};
    // How far the colour grading look-up table replaces the graded colour.
    float lutFade = 0.0f;
    // (near, far, far - near, -near·far) of the camera, for depth of field.
    float cameraRange[4] = {1.0f, 1024.0f, 1023.0f, -1024.0f};
    // Focus distance, sharp range around it, distance of full blur; the
    // fourth is worked out before each frame as the third less the second.
    float dofParams[4] = {1.0f, 1.0f, 2.0f, 0.0f};
    // Distortion strength, pattern scale, drift; the fourth is only stored.
    float distortParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Exposure and display gamma.
    float gammaParams[2] = {1.0f, 1.0f};
    // The first two are stored only (the renderer keeps its time in the
    // second); the third is the film-noise amount.
    float noiseParams[3] = {0.0f, 0.0f, 0.0f};
    int32_t width = 0;
    int32_t height = 0;
    // The film noise's random state, advanced by two draws every frame.
    uint32_t noiseSeed = NOISE_SEED;

private:
    bool initEngines();
    bool resolveComposites(const std::string& gradientTexture);
    void renderEffects(Device& device);
    void renderComposite(Device& device);

    Ref<VertexBuffer> screenQuad;
    Ref<Program> programs[VARIANT_COUNT];
    Ref<SamplerSet> samplerSets[VARIANT_COUNT];
    int32_t variantIndex = 0;
};

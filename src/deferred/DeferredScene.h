// The timeline part that draws a scene graph with deferred shading: every
// drawable once into the G-buffer, every light of a type in one draw of
// points into the light-accumulation target, the part's overlay, then the
// post chain (the part's postChain) into the back buffer.
#pragma once

#include "core/Matrix.h"
#include "deferred/LightVertex.h"
#include "rend/BufferObject.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/SamplerSet.h"
#include "rend/VertexArrayObject.h"
#include "scene/Camera.h"
#include "scene/Envelope.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/StateSet.h"
#include "timeline/Part.h"

#include <vector>

class DeferredScene : public Part {
public:
    static constexpr int PROGRAM_COUNT = 17;
    static constexpr int LIGHT_TYPES = LightRanges::TYPE_COUNT;
    // Program indices beyond the eight light types.
    static constexpr int SHADOWED_SPOT_PROGRAM = 8 + Light::SPOT;
    static constexpr int SHADOWED_PROJECTIVE_PROGRAM = 8 + Light::PROJECTIVE;
    static constexpr int LIGHT_PARTICLE_PROGRAM = 16;

    // "deferred/dirlight" ... "deferred/light_particle"; nullptr outside 0-16.
    static const char* programName(int index);

    DeferredScene();
    ~DeferredScene() override;

    // Builds the scene, finds the light programs and collects the lights;
    // false when the scene cannot be built, a light program is missing or
    // the scene has no light.
    bool initiate() override;
    void terminate() override;
    void update(float time, float frameDuration) override;
    void render(Device& device, float time, float frameDuration) override;

    // Drawn at the end of the light pass, into the light-accumulation target.
    virtual void renderOverlay(Device& device, const Matrix4& view, float time);
    // The scene to draw; an empty reference fails initiate.
    virtual Ref<Scene> buildScene() = 0;

    // The light programs and their sampler sets, the sorted light list, its
    // ranges and the light buffer with one vertex array per program. The
    // list is fixed from here on: lights added later are not drawn.
    bool initiateLights();

    void setCamera(const Ref<Node>& node) { currentCamera = node; }
    // The current camera, or null when the current node is not a camera.
    Camera* camera() const;
    // The post chain's ambient-occlusion engine; empty without a chain.
    Ref<SSAOEngine> ssaoEngine() const;

    // Light programs by index; an entry may be empty.
    std::vector<Ref<Program>> programs;
    std::vector<Ref<SamplerSet>> samplerSets;
    // Every light of the scene, sorted by type and, within a type, the
    // lights without shadows first. The scene owns them.
    std::vector<Light*> lights;
    // One LightVertex per light, rewritten every frame.
    Ref<VertexBuffer> lightBuffer;
    std::vector<Ref<VertexArrayObject>> lightArrays;
    int typeStart[LIGHT_TYPES + 1] = {};
    int firstShadowed[LIGHT_TYPES] = {};
    Ref<Scene> scene;
    Ref<StateSet> stateSet;
    Ref<Node> currentCamera;
    // Last frame's view, for motion blur; the concrete part sets the first.
    Matrix4 previousView;
    Ref<Framebuffer> gbuffer;
    Ref<Framebuffer> lightAccumulation;
    bool lightParticles = false;
    float accumulationClearColour[4] = {0, 0, 0, 1};
    float particleRadiusScale = 0.5f;
    // 1 / width and 1 / height of the current pass's target ("viewport").
    float viewport[2] = {};
    // Elements 0, 5, 11, 14 and 15 of the inverse projection ("projCoeffs").
    float projCoeffs[5] = {};
    std::vector<Ref<Camera>> cameras;
    Ref<Envelope> cameraEnvelope;

private:
    bool findPrograms();
    void setCameraMatrices(Device& device, Camera& camera);
    // Camera planes, projection and motion for the post chain; previousView
    // becomes this frame's view.
    void handOffToPostChain(const Camera& camera, float time);
    void writeLightBuffer(const Matrix4& view);
    void renderGeometry(Device& device, const Matrix4& view);
    void renderLights(Device& device, const Matrix4& view);
    void renderLightType(Device& device, int type, const Matrix4& view);
    void renderShadowedSpots(Device& device, int first, int end);
    void renderCubeLights(Device& device, const Matrix4& view);
    void renderProjectiveLights(Device& device);
    void renderLightParticles(Device& device);
    // Program, per-pass uniforms, sampler set and vertex array of a program
    // index; false, with nothing bound, when the program is missing.
    bool useLightProgram(Device& device, int index);

    // The camera missing is reported once, not every frame.
    bool reportedNoCamera = false;
};

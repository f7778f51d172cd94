// The demo's main part: the decorated fir of the LightWave scene, wound with
// seven ribbons of lights, gifts dancing round it, a twister, two greetings,
// a piano ring whose keys light on the melody and falling sparkles, lit by
// the deferred renderer and finished by the post chain.
#pragma once

#include "deferred/DeferredScene.h"
#include "effects/ParticleSystem.h"
#include "effects/ShapeExtrude.h"
#include "rend/Mesh.h"
#include "scene/Envelope.h"
#include "scene/Light.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class PartHost;

class Spireholm : public DeferredScene {
public:
    static constexpr int RIBBONS = 7;
    static constexpr int RIBBON_KEYS = 16;
    static constexpr int GIFTS = 32;
    static constexpr int PIANO_KEYS = 14;
    static constexpr int NOTE_EVENTS = 140;
    static constexpr int PARTICLE_GROUPS = 32;
    static constexpr int TWISTER_BANDS = 4;
    // Beats at which the gifts start to rise and stand at full size.
    static constexpr float GIFTS_RISE = 188.0f;
    static constexpr float GIFTS_RISEN = 192.0f;
    // The greetings: the first from beat 64, the second after 119.
    static constexpr float FIRST_MESSAGE = 64.0f;
    static constexpr float SECOND_MESSAGE = 119.0f;
    static constexpr float DEFAULT_NOTE_DURATION = 4.0f;
    // Where the settings live, below the data folder.
    static constexpr const char* SETTINGS_FILE = "spireholm.dat";
    static constexpr const char* SCENE_FILE = "orn.lwz";

    struct NoteEvent {
        float time;
        int32_t key;
    };

    // The host hears which camera the part looks through and gives the back
    // buffer's size when the content has no "backbuffer" framebuffer.
    // dataFolder holds the scene and the settings ("data/").
    explicit Spireholm(PartHost& host, const std::string& dataFolder = "data/");
    ~Spireholm() override;

    // The settings stream: the post chain's chunks, the seven envelopes, the
    // twister bands, the notes and their duration. A stream that fails
    // anywhere leaves every setting as it was.
    bool read(std::istream& stream) override;
    bool write(std::ostream& stream) override;
    void update(float time, float frameDuration) override;
    void render(Device& device, float time, float frameDuration) override;
    void renderOverlay(Device& device, const Matrix4& view, float time) override;
    Ref<Scene> buildScene() override;

    // The glow of a key lit noteAge beats ago, as the piano draws it: up to
    // its peak of 0.25 in the first tenth of the note, fading out from a
    // fifth of the note to its end.
    float keyIntensity(float noteAge) const;
    // The ring's events still glowing, oldest first.
    std::vector<NoteEvent> liveNotes() const;
    // Whether a greeting shows at a beat, and which (0 or 1); -1 for none.
    static int messageAt(float time);
    // 0 before the gifts rise, 1 once they have, eased between.
    static float giftGrowth(float time);

    // The lights on the ribbons and where they hang.
    std::vector<std::array<float, 3>> ribbonPoints;
    std::vector<Ref<Light>> ribbonLights;
    Ref<ShapeExtrude> ribbonShape;

    Ref<Program> messageProgram;
    // The G-buffer's depth alone: the greetings write their depth there
    // first, or the depth of field would take them for the far sky.
    Ref<Framebuffer> messageDepth;
    Ref<SamplerSet> messageSamplers;
    Ref<VertexArrayObject> messageVertexArray;
    IndexBin messageRanges[2] = {};

    Ref<Program> pianoProgram;
    Ref<SamplerSet> pianoSamplers;
    Ref<VertexArrayObject> pianoVertexArray;
    // Key tops and the shells of light round them, by key.
    IndexBin keyRangesA[PIANO_KEYS] = {};
    IndexBin keyRangesB[PIANO_KEYS] = {};
    // The texture of the shells' colours, bound in place of "piano" for
    // the second piano pass; without it the shells are not drawn.
    Ref<Texture> shellGradient;

    float noteDuration = DEFAULT_NOTE_DURATION;
    int32_t noteRead = 0;
    int32_t noteWrite = 0;
    float lastNoteTime = 0.0f;
    NoteEvent noteEvents[NOTE_EVENTS] = {};

    std::vector<Ref<Node>> gifts;
    std::vector<Ref<Light>> giftLights;

    Ref<ParticleSystem> particles;
    Ref<Program> particleProgram;
    Ref<SamplerSet> particleSamplers;
    Ref<VertexArrayObject> particleVertexArray;

    Ref<Envelope> timeOffsetEnvelope;
    Ref<Envelope> timeScaleEnvelope;
    Ref<Envelope> gammaEnvelope;
    Ref<Envelope> giScaleEnvelope;
    Ref<Envelope> fovEnvelope;
    Ref<Envelope> streakFadeEnvelope;

    float twisterPosition[TWISTER_BANDS][3] = {};
    float twisterParams[TWISTER_BANDS][4] = {};
    float twisterTime = 0.0f;

    Ref<Envelope> noteEnvelope;

    // The camera chosen at the last update, by its number in the scene.
    int cameraIndex() const { return currentCameraIndex; }

private:
    // buildScene's steps.
    bool loadScene(class LightwaveSceneLoader& loader);
    bool startPostChain();
    void readSettingsFile();
    void buildCameras(class LightwaveSceneLoader& loader, const Ref<Node>& root);
    void buildRibbons(const Ref<Node>& root);
    void buildTree(const Ref<Node>& root);
    // The gifts go below the fir's vertex array (none: no gifts drawn),
    // their lights below the root.
    void buildGifts(const Ref<Program>& geometry, const Ref<Node>& model, const Ref<Node>& root);
    void buildRibbonModel(const Ref<Program>& geometry, const Ref<Node>& parent);
    void buildTwister(const Ref<Node>& root);
    void buildOverlays();
    void resetNotes();
    void buildParticles();

    // update's steps.
    void chooseCamera(float time);
    void takeNotes(float time);
    void moveGiftLights(float time);
    void moveGifts(float time);
    void moveParticles(float time, float frameDuration);

    void drawMessage(Device& device, const Matrix4& view, float time);
    void writeMessageDepth(Device& device, const IndexBin& range);
    void drawPiano(Device& device, const Matrix4& view, float time);
    void drawParticles(Device& device, const Matrix4& view);
    // Program, matrices, "viewport" and "projCoeffs" of an overlay pass.
    void useOverlayProgram(Device& device, const Ref<Program>& program, const Matrix4& view);

    PartHost& host;
    std::string dataFolder;
    Ref<Mesh> orn;
    int currentCameraIndex = -1;
};

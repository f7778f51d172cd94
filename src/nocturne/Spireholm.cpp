// The main part's frame: the camera and lens, the note ring, the dancing
// gifts and their lights, the sparkles and the scene's time; the post chain's
// parameters from the envelopes; the overlay of greetings, piano keys and
// sparkles; and the settings stream.
#include "nocturne/Spireholm.h"

#include "core/Log.h"
#include "post/SettingsChunk.h"
#include "rend/Device.h"
#include "timeline/PartHost.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

constexpr float TWO_PI = 6.28318531f;

float smoothStep(float x)
{
    return x * x * (3.0f - 2.0f * x);
}

float clamp01(float x)
{
    // A NaN becomes 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

float valueOf(const Ref<Envelope>& envelope, float time)
{
    return envelope ? envelope->evaluate(time) : 0.0f;
}

// An envelope that holds one value for ever.
Ref<Envelope> constantEnvelope(float value, float time = 0.0f)
{
    Ref<Envelope> envelope(new Envelope());
    envelope->addKey(EnvelopeKey(value, time));
    return envelope;
}

// A note's key round the ring: the value's whole part, 0 to 13 whatever its sign.
int32_t ringKey(double value)
{
    if (!std::isfinite(value))
        return 0;
    double key = std::fmod(std::trunc(value), double(Spireholm::PIANO_KEYS));
    if (key < 0.0)
        key += Spireholm::PIANO_KEYS;
    return static_cast<int32_t>(key);
}

float aroundX(float angle)
{
    return std::cos(angle) + std::sin(angle);
}

float aroundZ(float angle)
{
    return std::cos(angle) - std::sin(angle);
}

RasterizerState culling(bool on)
{
    RasterizerState state;
    state.cullEnabled = on;
    return state;
}

void drawRange(Device& device, const IndexBin& range)
{
    if (range.indexCount > 0)
        device.drawRangeElements(static_cast<int>(range.primitive), range.lowestVertex, range.highestVertex,
                                 static_cast<int>(range.indexCount), static_cast<int>(range.firstIndex));
}

} // namespace

Spireholm::Spireholm(PartHost& partHost, const std::string& folder)
    : host(partHost)
    , dataFolder(folder)
{
    lightParticles = true;
    particleRadiusScale = 0.75f;
    // Until the settings say otherwise: the first camera, the beat as the
    // scene's time, the composite's own brightness, no note.
    cameraEnvelope = constantEnvelope(0.0f);
    timeOffsetEnvelope = constantEnvelope(0.0f);
    timeScaleEnvelope = constantEnvelope(1.0f);
    gammaEnvelope = constantEnvelope(1.0f);
    giScaleEnvelope = constantEnvelope(1.0f);
    fovEnvelope = constantEnvelope(0.0f);
    streakFadeEnvelope = constantEnvelope(0.0f);
    // A note before the demo begins is never played.
    noteEnvelope = constantEnvelope(0.0f, -1.0f);
}

Spireholm::~Spireholm() = default;

// ---- settings ----

bool Spireholm::read(std::istream& stream)
{
    if (!postChain) {
        Log::instance().write("Spireholm::read: the post chain is not started");
        return false;
    }
    // The post chain reads its chunks in place: what it had is kept aside
    // and put back if anything after fails.
    std::stringstream previous;
    postChain->write(previous);
    auto fail = [&] {
        postChain->read(previous);
        return false;
    };
    if (!postChain->read(stream))
        return fail();
    postChain->passCounts[BlitEngine::EffectStored] = 2;

    Ref<Envelope> envelopes[7];
    for (Ref<Envelope>& envelope : envelopes) {
        envelope = new Envelope();
        if (!envelope->read(stream))
            return fail();
    }
    float positions[TWISTER_BANDS][3], params[TWISTER_BANDS][4];
    for (int band = 0; band < TWISTER_BANDS; ++band)
        if (!SettingsChunk::readFloats(stream, positions[band], 3) || !SettingsChunk::readFloats(stream, params[band], 4))
            return fail();
    Ref<Envelope> notes(new Envelope());
    if (!notes->read(stream))
        return fail();
    float duration = DEFAULT_NOTE_DURATION;
    if (!SettingsChunk::readFloats(stream, &duration, 1))
        return fail();

    cameraEnvelope = envelopes[0];
    timeOffsetEnvelope = envelopes[1];
    timeScaleEnvelope = envelopes[2];
    gammaEnvelope = envelopes[3];
    giScaleEnvelope = envelopes[4];
    fovEnvelope = envelopes[5];
    streakFadeEnvelope = envelopes[6];
    std::copy(&positions[0][0], &positions[0][0] + TWISTER_BANDS * 3, &twisterPosition[0][0]);
    std::copy(&params[0][0], &params[0][0] + TWISTER_BANDS * 4, &twisterParams[0][0]);
    noteEnvelope = notes;
    noteDuration = duration;
    return true;
}

bool Spireholm::write(std::ostream& stream)
{
    if (!postChain || !postChain->write(stream))
        return false;
    const Ref<Envelope> envelopes[7] = {cameraEnvelope, timeOffsetEnvelope, timeScaleEnvelope, gammaEnvelope,
                                        giScaleEnvelope, fovEnvelope,       streakFadeEnvelope};
    for (const Ref<Envelope>& envelope : envelopes)
        if (!envelope || !envelope->write(stream))
            return false;
    for (int band = 0; band < TWISTER_BANDS; ++band) {
        SettingsChunk::writeFloats(stream, twisterPosition[band], 3);
        SettingsChunk::writeFloats(stream, twisterParams[band], 4);
    }
    if (!stream || !noteEnvelope || !noteEnvelope->write(stream))
        return false;
    SettingsChunk::writeFloats(stream, &noteDuration, 1);
    return stream.good();
}

// ---- the frame ----

void Spireholm::update(float time, float frameDuration)
{
    chooseCamera(time);
    if (Camera* lens = camera()) {
        const float s = clamp01((time - 32.0f) / 32.0f);
        lens->setFov(valueOf(fovEnvelope, time) + 10.0f + 35.0f * smoothStep(s));
    }
    twisterTime = time * 0.25f;
    takeNotes(time);
    moveGiftLights(time);
    moveGifts(time);
    moveParticles(time, frameDuration);
    DeferredScene::update(valueOf(timeScaleEnvelope, time) * (valueOf(timeOffsetEnvelope, time) + time),
                          frameDuration);
}

void Spireholm::chooseCamera(float time)
{
    if (cameras.empty())
        return;
    const float chosen = std::floor(valueOf(cameraEnvelope, time));
    const int last = static_cast<int>(cameras.size()) - 1;
    // Compared as floats: a NaN or a huge value never reaches the conversion.
    const int index = chosen > 0.0f ? (chosen < float(last) ? static_cast<int>(chosen) : last) : 0;
    setCamera(Ref<Node>(cameras[size_t(index)]));
    if (index != currentCameraIndex) {
        currentCameraIndex = index;
        host.showCamera("camera " + std::to_string(index));
    }
}

void Spireholm::takeNotes(float time)
{
    // The music went back (a seek, a loop): the ring starts over there.
    if (time < lastNoteTime) {
        noteRead = noteWrite;
        lastNoteTime = time - noteDuration;
    }
    while (noteRead != noteWrite && noteEvents[noteRead].time + noteDuration < time)
        noteRead = (noteRead + 1) % NOTE_EVENTS;
    if (!noteEnvelope)
        return;
    // Keys whose glow has already passed (after a jump ahead) are passed over.
    const float after = std::max(lastNoteTime, time - noteDuration);
    for (const EnvelopeKey* key = noteEnvelope->firstKey(); key; key = key->next) {
        if (key->time <= after)
            continue;
        if (key->time > time)
            return;
        const int32_t note = ringKey(key->value);
        for (int32_t lit : {note, (note + 7) % PIANO_KEYS}) {
            noteEvents[noteWrite] = {key->time, lit};
            noteWrite = (noteWrite + 1) % NOTE_EVENTS;
        }
        lastNoteTime = key->time;
        return;
    }
}

float Spireholm::giftGrowth(float time)
{
    return smoothStep(clamp01((time - GIFTS_RISE) / (GIFTS_RISEN - GIFTS_RISE)));
}

void Spireholm::moveGiftLights(float time)
{
    const float growth = giftGrowth(time);
    const float count = float(giftLights.size());
    for (size_t i = 0; i < giftLights.size(); ++i) {
        const float a = -(0.3f * time + float(i) * TWO_PI / count);
        Light& light = *giftLights[i];
        light.setIntensity((std::sin(0.78f * float(i) + 0.5f * time) * 0.3f + 0.7f) * growth);
        light.transform.position = {1.75f * aroundX(a), 0.25f * std::sin(3.0f * a) + 1.5f, 1.75f * aroundZ(a)};
    }
}

void Spireholm::moveGifts(float time)
{
    const float growth = giftGrowth(time);
    const float count = float(gifts.size());
    for (size_t j = 0; j < gifts.size(); ++j) {
        const float a = 0.3f * time + float(j) * TWO_PI / count;
        Transform& placement = gifts[j]->transform;
        placement.position = {1.5f * aroundX(a), 0.25f * std::sin(3.0f * a) + 0.5f, 1.5f * aroundZ(a)};
        placement.rotation = {0.1f * time, 0.3f * time, 0.0f};
        const float size = (0.2f * std::sin(4.0f * a) + 0.8f) * 0.25f * growth;
        placement.scale = {size, size, size};
        // A gift of no size is not drawn at all.
        gifts[j]->enabled = size > 0.0f;
    }
}

void Spireholm::moveParticles(float time, float frameDuration)
{
    if (!particles)
        return;
    const int perGroup = particles->count() / PARTICLE_GROUPS;
    for (int group = 0; group < PARTICLE_GROUPS; ++group) {
        const float a = float(group) * TWO_PI / float(PARTICLE_GROUPS) + 0.3f * time;
        const Vector3 emitter{1.5f * aroundX(a), 0.25f * std::sin(3.0f * a) + 0.5f, 1.5f * aroundZ(a)};
        for (int j = 0; j < perGroup; ++j) {
            Particle& particle = particles->particle(group * perGroup + j);
            particle.position = particle.position + particle.velocity * frameDuration;
            // Through the ground: back to the gift, as far above it as it
            // fell below the ground.
            if (particle.position.y < 0.0f) {
                const float below = particle.position.y;
                particle.position = emitter;
                particle.position.y = emitter.y - below;
            }
        }
    }
    particles->upload();
}

void Spireholm::render(Device& device, float time, float frameDuration)
{
    // The overlay adds its light onto a clear of no light and no alpha.
    std::fill(std::begin(accumulationClearColour), std::end(accumulationClearColour), 0.0f);
    if (postChain) {
        postChain->gammaParams[0] = valueOf(gammaEnvelope, time);
        if (postChain->ssao)
            postChain->ssao->giScale = valueOf(giScaleEnvelope, time);
        if (postChain->lightStreaks) {
            // The streaks' bright pass scales by 1 / (1 - fade): kept finite.
            const float fade = std::min(valueOf(streakFadeEnvelope, time), 0.999f);
            float* colour = postChain->lightStreaks->color;
            colour[0] = colour[1] = colour[2] = 1.0f - fade;
            colour[3] = 1.0f / (1.0f - fade);
        }
    }
    DeferredScene::render(device, time, frameDuration);
}

// ---- the overlay ----

int Spireholm::messageAt(float time)
{
    if (time >= FIRST_MESSAGE && time < SECOND_MESSAGE)
        return 0;
    return time > SECOND_MESSAGE ? 1 : -1;
}

float Spireholm::keyIntensity(float noteAge) const
{
    const float k = noteAge / noteDuration;
    const float rise = clamp01(k / 0.1f);
    const float fall = clamp01((k - 0.2f) / 0.8f);
    return (smoothStep(rise) - smoothStep(fall)) * 0.25f;
}

std::vector<Spireholm::NoteEvent> Spireholm::liveNotes() const
{
    // From the oldest event still glowing up to the newest, round the ring.
    std::vector<NoteEvent> live;
    for (int32_t i = noteRead; i != noteWrite; i = (i + 1) % NOTE_EVENTS)
        live.push_back(noteEvents[i]);
    return live;
}

void Spireholm::renderOverlay(Device& device, const Matrix4& view, float time)
{
    device.beginPass("overlay");
    // Everything the overlay draws adds light, as the lights do.
    device.setBlendState(BlendState::additive());
    DepthStencilState noDepth;
    noDepth.depthTest = false;
    noDepth.depthWrite = false;
    device.setDepthStencilState(noDepth);
    device.setRasterizerState(culling(false));
    drawMessage(device, view, time);
    drawPiano(device, view, time);
    if (time >= GIFTS_RISEN)
        drawParticles(device, view);
    device.setVertexArrayObject({});
    device.endPass();
}

void Spireholm::useOverlayProgram(Device& device, const Ref<Program>& program, const Matrix4& view)
{
    device.setProgram(program);
    Scene::setMatrices(view, device, program->standardUniformMask());
    program->setUniform2f("viewport", viewport[0], viewport[1]);
    program->setUniform1fv("projCoeffs", projCoeffs);
}

void Spireholm::drawMessage(Device& device, const Matrix4& view, float time)
{
    const int message = messageAt(time);
    if (message < 0 || !messageProgram || !messageVertexArray)
        return;
    useOverlayProgram(device, messageProgram, view);
    messageProgram->setUniform1f("intensity", 1.0f);
    device.setSamplerSet(messageSamplers);
    device.setVertexArrayObject(messageVertexArray);
    writeMessageDepth(device, messageRanges[message]);
    drawRange(device, messageRanges[message]);
}

void Spireholm::writeMessageDepth(Device& device, const IndexBin& range)
{
    // The lettering floats above the tree in front of nothing but the sky:
    // without its own depth the composite would blur it as the far sky.
    // The depth-only target has no colour, so the program's light goes
    // nowhere; the scene in front keeps its nearer depth.
    const Ref<Framebuffer> light = device.currentFramebuffer();
    if (!messageDepth || !light)
        return;
    device.setFramebuffer(messageDepth);
    DepthStencilState depth;
    depth.depthTest = true;
    depth.depthWrite = true;
    device.setDepthStencilState(depth);
    drawRange(device, range);
    DepthStencilState noDepth;
    noDepth.depthTest = false;
    noDepth.depthWrite = false;
    device.setDepthStencilState(noDepth);
    device.setFramebuffer(light);
}

void Spireholm::drawPiano(Device& device, const Matrix4& view, float time)
{
    const std::vector<NoteEvent> notes = liveNotes();
    if (notes.empty() || !pianoProgram || !pianoVertexArray)
        return;
    useOverlayProgram(device, pianoProgram, view);
    device.setSamplerSet(pianoSamplers);
    device.setVertexArrayObject(pianoVertexArray);
    auto drawKeys = [&](const IndexBin* ranges) {
        for (const NoteEvent& note : notes) {
            const float intensity = keyIntensity(time - note.time);
            if (!(intensity > 0.0f))
                continue;
            pianoProgram->setUniform1f("intensity", intensity);
            drawRange(device, ranges[ringKey(note.key)]);
        }
    };
    drawKeys(keyRangesA);
    // The shells of light round the keys take their colours from the
    // gradient; only their outsides are drawn.
    if (shellGradient) {
        device.setRasterizerState(culling(true));
        device.setSampler("piano", shellGradient);
        drawKeys(keyRangesB);
        device.setRasterizerState(culling(false));
    }
}

void Spireholm::drawParticles(Device& device, const Matrix4& view)
{
    if (!particles || !particleProgram || !particleVertexArray)
        return;
    device.programPointSize(true);
    useOverlayProgram(device, particleProgram, view);
    device.setSamplerSet(particleSamplers);
    device.setVertexArrayObject(particleVertexArray);
    device.drawArrays(PrimitivePoints, 0, particles->count());
    device.programPointSize(false);
}

// The main part built from the project's own data against the real driver,
// without a window of the program: its frame rules (camera, lens, notes,
// gifts and their lights, greetings), its settings stream, the failures of
// its building and a frame drawn without the shells' "gradient" texture.
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/SoundDevice.h"
#include "content/ContentLoader.h"
#include "content/Registry.h"
#include "core/GzipStream.h"
#include "nocturne/GeneratedTextures.h"
#include "nocturne/Spireholm.h"
#include "rend/Device.h"
#include "timeline/PartHost.h"

#include "../../tools/settings/SettingsText.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;

const fs::path SOURCE = NOCTURNE_SOURCE_DIR;
constexpr int WIDTH = 160, HEIGHT = 90;

struct Host : PartHost {
    int clientWidth() const override { return WIDTH; }
    int clientHeight() const override { return HEIGHT; }
};

// What a rig leaves out of the project's data.
struct Without {
    bool scene = false;
    bool settings = false;
    bool composite = false;
    bool gradient = false;
    // Settings bytes written in place of the project's (gzip-compressed).
    std::string settingsBytes;
};

// A rig's data folder with one thing changed.
Without changed(bool Without::*left)
{
    Without without;
    without.*left = true;
    return without;
}

Without settingsOf(const std::string& bytes)
{
    Without without;
    without.settingsBytes = bytes;
    return without;
}

std::string gunzipped(const fs::path& file)
{
    gzifstream stream(file.string().c_str());
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string fileText(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

Ref<Envelope> constant(float value)
{
    Ref<Envelope> envelope(new Envelope());
    envelope->addKey(EnvelopeKey(value, 0.0f));
    return envelope;
}

// A data folder made of the project's files (the song a short tone), its
// content loaded into the registries with the generated textures, and the
// part built as the timeline builds it.
class SpireholmRig : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void SetUp() override { ASSERT_TRUE(gl.ready()); }
    void TearDown() override
    {
        part.reset();
        clearRegistries();
    }

    // True when the part initiates.
    bool build(const Without& without = {})
    {
        clearRegistries();
        fs::remove_all(data);
        fs::create_directories(data);
        for (const char* entry : {"shaders", "textures", "models", "scenes", "hos_gradient.grad", "spireholm.dat"}) {
            if ((without.scene && std::string(entry) == "scenes") ||
                (std::string(entry) == "spireholm.dat" && (without.settings || !without.settingsBytes.empty())))
                continue;
            fs::create_symlink(SOURCE / "data" / entry, data / entry);
        }
        if (!without.settingsBytes.empty()) {
            gzofstream out((data / "spireholm.dat").string().c_str());
            out.write(without.settingsBytes.data(), std::streamsize(without.settingsBytes.size()));
        }
        fs::create_directories(data / "music");
        writeBytes((data / "music/song.wav").string(), encodeWave(synthesizeTone(440.0, 0.2, 44100), 2, 44100));
        if (!writeDescription(without.composite))
            return false;
        EXPECT_TRUE(soundDevice->initialise());
        ContentLoader::Environment environment;
        environment.width = WIDTH;
        environment.height = HEIGHT;
        environment.soundDevice = soundDevice.get();
        environment.dataFolder = (data / "").string();
        ContentLoader loader(environment);
        EXPECT_TRUE(loader.load((data / "demo.xml").string())) << log.text();
        EXPECT_TRUE(GeneratedTextures::createAll((data / "").string()));
        if (without.gradient)
            textureRegistry().remove("gradient");
        part = new Spireholm(host, (data / "").string());
        return part->initiate();
    }

    // The project's description with a short song, and without the
    // composite programs when asked.
    bool writeDescription(bool withoutComposite)
    {
        TiXmlDocument document;
        if (!document.LoadFile((SOURCE / "data/demo.xml").string().c_str()))
            return false;
        TiXmlElement* demo = document.FirstChildElement("demo");
        demo->FirstChildElement("song")->SetAttribute("file", "music/song.wav");
        TiXmlElement* shaders = demo->FirstChildElement("shaders");
        for (TiXmlElement* program = shaders->FirstChildElement("program"); program;) {
            TiXmlElement* next = program->NextSiblingElement("program");
            if (withoutComposite && std::string(program->Attribute("name")).rfind("post/blit", 0) == 0)
                shaders->RemoveChild(program);
            program = next;
        }
        return document.SaveFile((data / "demo.xml").string().c_str());
    }

    std::string written()
    {
        std::ostringstream stream;
        EXPECT_TRUE(part->write(stream));
        return stream.str();
    }

    GLTestContext gl{4, 2, WIDTH, HEIGHT};
    TestLog log;
    TempDir folder;
    fs::path data = folder / "data";
    Ref<SoundDevice> soundDevice{new SoundDevice()};
    Host host;
    Ref<Spireholm> part;
};

TEST_F(SpireholmRig, CameraChoiceIsClampedAndTheLensOpensFrom32To64)
{
    ASSERT_TRUE(build()) << log.text();
    const int last = int(part->cameras.size()) - 1;
    ASSERT_GE(last, 1);
    part->fovEnvelope = constant(0.0f);
    const struct {
        float chosen;
        int index;
    } choices[] = {{-3.0f, 0}, {0.0f, 0}, {1.9f, 1}, {float(last) + 0.5f, last}, {1000.0f, last}, {NAN, 0}};
    for (const auto& choice : choices) {
        part->cameraEnvelope = constant(choice.chosen);
        part->update(10.0f, 0.0f);
        EXPECT_EQ(part->cameraIndex(), choice.index) << choice.chosen;
        EXPECT_EQ(part->camera(), part->cameras[size_t(choice.index)].get()) << choice.chosen;
    }
    // 10 degrees up to beat 32, 45 from 64, eased between (half way at 48).
    const struct {
        float beat;
        float fov;
    } lens[] = {{0.0f, 10.0f}, {32.0f, 10.0f}, {48.0f, 27.5f}, {64.0f, 45.0f}, {200.0f, 45.0f}};
    for (const auto& at : lens) {
        part->update(at.beat, 0.0f);
        EXPECT_NEAR(part->camera()->fov, at.fov, 1e-3f) << at.beat;
    }
    part->fovEnvelope = constant(-8.0f);
    part->update(64.0f, 0.0f);
    EXPECT_NEAR(part->camera()->fov, 37.0f, 1e-3f);
}

TEST_F(SpireholmRig, NotesLightTwoKeysOneKeyPerFrameAndTheRingWraps)
{
    ASSERT_TRUE(build()) << log.text();
    // Two notes between one frame and the next: one a frame.
    Ref<Envelope> notes(new Envelope());
    notes->addKey(EnvelopeKey(3.0f, 1.0f));
    notes->addKey(EnvelopeKey(12.0f, 1.05f));
    part->noteEnvelope = notes;
    part->update(1.1f, 0.0f);
    auto live = part->liveNotes();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].key, 3);
    EXPECT_EQ(live[1].key, 10);
    EXPECT_FLOAT_EQ(live[0].time, 1.0f);
    part->update(1.15f, 0.0f);
    live = part->liveNotes();
    ASSERT_EQ(live.size(), 4u);
    EXPECT_EQ(live[2].key, 12);
    EXPECT_EQ(live[3].key, 5);
    // Both glow out after the note's length and leave the ring.
    part->update(1.05f + part->noteDuration + 0.01f, 0.0f);
    EXPECT_TRUE(part->liveNotes().empty());

    // The glow: peak of 0.25 at a tenth of the note, held to a fifth, out at its end.
    const float d = part->noteDuration;
    EXPECT_FLOAT_EQ(part->keyIntensity(0.0f), 0.0f);
    EXPECT_NEAR(part->keyIntensity(0.05f * d), 0.125f, 1e-5f);
    EXPECT_FLOAT_EQ(part->keyIntensity(0.1f * d), 0.25f);
    EXPECT_FLOAT_EQ(part->keyIntensity(0.2f * d), 0.25f);
    EXPECT_NEAR(part->keyIntensity(0.6f * d), 0.125f, 1e-5f);
    EXPECT_FLOAT_EQ(part->keyIntensity(1.0f * d), 0.0f);
    EXPECT_FLOAT_EQ(part->keyIntensity(2.0f * d), 0.0f);

    // 71 notes that never fade are 142 events: the 141st overwrites the first.
    Ref<Envelope> many(new Envelope());
    for (int n = 0; n < 71; ++n)
        many->addKey(EnvelopeKey(float(n % 14), 100.0f + float(n)));
    part->noteEnvelope = many;
    part->noteDuration = 1000.0f;
    part->noteRead = part->noteWrite = 0;
    for (int n = 0; n < 71; ++n)
        part->update(100.0f + float(n), 0.0f);
    EXPECT_EQ(part->noteWrite, 2);
    EXPECT_FLOAT_EQ(part->noteEvents[0].time, 170.0f);
    EXPECT_EQ(part->noteEvents[0].key, 70 % 14);
    EXPECT_FLOAT_EQ(part->noteEvents[2].time, 101.0f);
}

TEST_F(SpireholmRig, GiftsAndTheirLightsRiseFrom188To192AndGreetingsTakeTurnsAt119)
{
    ASSERT_TRUE(build()) << log.text();
    ASSERT_EQ(part->gifts.size(), size_t(Spireholm::GIFTS));
    ASSERT_EQ(part->giftLights.size(), 11u);
    for (float beat : {0.0f, 100.0f, 187.9f, 188.0f}) {
        part->update(beat, 0.0f);
        for (const Ref<Node>& gift : part->gifts)
            EXPECT_EQ(gift->transform.scale.x, 0.0f) << beat;
        for (const Ref<Light>& light : part->giftLights)
            EXPECT_EQ(light->intensity, 0.0f) << beat;
    }
    part->update(190.0f, 0.0f);
    EXPECT_NEAR(Spireholm::giftGrowth(190.0f), 0.5f, 1e-6f);
    for (float beat : {192.0f, 250.0f}) {
        part->update(beat, 0.0f);
        for (size_t j = 0; j < part->gifts.size(); ++j) {
            const float a = 0.3f * beat + float(j) * 6.2831853f / 32.0f;
            EXPECT_NEAR(part->gifts[j]->transform.scale.x, (0.2f * std::sin(4.0f * a) + 0.8f) * 0.25f, 1e-4f);
        }
        for (size_t i = 0; i < part->giftLights.size(); ++i)
            EXPECT_NEAR(part->giftLights[i]->intensity, std::sin(0.78f * float(i) + 0.5f * beat) * 0.3f + 0.7f, 1e-4f);
    }
    const struct {
        float beat;
        int message;
    } greetings[] = {{63.9f, -1}, {64.0f, 0}, {118.9f, 0}, {119.0f, -1}, {119.1f, 1}, {311.0f, 1}};
    for (const auto& greeting : greetings)
        EXPECT_EQ(Spireholm::messageAt(greeting.beat), greeting.message) << greeting.beat;
}

// What the engine reads from data/spireholm.dat is what the settings text
// says: the part writes back exactly the stream the tool compiles from it,
// and a fresh part reading that stream writes it again.
TEST_F(SpireholmRig, SettingsReadAsTheTextSaysAndRoundTrip)
{
    ASSERT_TRUE(build()) << log.text();
    std::string compiled, error;
    ASSERT_TRUE(settings::compile(fileText(SOURCE / "tools/content/spireholm.settings"), SOURCE / "tools/content",
                                  compiled, error))
        << error;
    const std::string engine = written();
    EXPECT_EQ(engine, compiled);
    EXPECT_EQ(engine, gunzipped(SOURCE / "data/spireholm.dat"));
    EXPECT_EQ(part->cameraEnvelope->evaluate(64.0f), 1.0f);
    EXPECT_GT(part->noteEnvelope->keyCount(), 14);

    part->twisterParams[2][1] = 0.75f;
    part->noteDuration = 3.0f;
    const std::string changed = written();
    std::istringstream stream(changed);
    part->noteDuration = 4.0f;
    part->twisterParams[2][1] = 0.0f;
    ASSERT_TRUE(part->read(stream));
    EXPECT_EQ(part->noteDuration, 3.0f);
    EXPECT_EQ(part->twisterParams[2][1], 0.75f);
    EXPECT_EQ(written(), changed);
}

// A settings file that is missing or ends early keeps every default.
TEST_F(SpireholmRig, MissingOrShortSettingsKeepTheDefaults)
{
    const std::string whole = gunzipped(SOURCE / "data/spireholm.dat");
    ASSERT_GT(whole.size(), 400u);
    const struct {
        const char* name;
        Without without;
        const char* line;
    } cases[] = {
        {"missing", changed(&Without::settings), "no settings"},
        {"cut in the post chain", settingsOf(whole.substr(0, 120)), "do not read whole"},
        {"cut in the envelopes", settingsOf(whole.substr(0, 400)), "do not read whole"},
        {"cut before the note length", {.settingsBytes = whole.substr(0, whole.size() - 2)},
         "do not read whole"},
    };
    std::string defaults;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(build(test.without)) << log.text();
        EXPECT_NE(log.text().find(test.line), std::string::npos);
        EXPECT_EQ(part->noteDuration, Spireholm::DEFAULT_NOTE_DURATION);
        EXPECT_EQ(part->cameraEnvelope->evaluate(100.0f), 0.0f);
        EXPECT_EQ(part->gammaEnvelope->evaluate(100.0f), 1.0f);
        EXPECT_EQ(part->twisterParams[0][0], 0.0f);
        // The post chain's chunks too: the first case has no file at all.
        if (defaults.empty())
            defaults = written();
        EXPECT_EQ(written(), defaults);
    }
}

TEST_F(SpireholmRig, WithoutSceneOrCompositeThePartDoesNotInitiate)
{
    EXPECT_FALSE(build(changed(&Without::scene)));
    EXPECT_NE(log.text().find("Spireholm: unable to load the scene"), std::string::npos);
    part.reset();
    EXPECT_FALSE(build(changed(&Without::composite)));
    EXPECT_NE(log.text().find("Spireholm: unable to start the post chain"), std::string::npos);
}

// Without a "gradient" texture the keys still glow, without their shells;
// with it both passes draw. Either way a frame with notes and every overlay
// raises no GL error.
TEST_F(SpireholmRig, FramesWithAndWithoutTheShellsGradient)
{
    for (bool withGradient : {true, false}) {
        SCOPED_TRACE(withGradient ? "with gradient" : "without gradient");
        ASSERT_TRUE(build(withGradient ? Without() : changed(&Without::gradient))) << log.text();
        EXPECT_EQ(bool(part->shellGradient), withGradient);
        EXPECT_EQ(log.text().find("no texture gradient") == std::string::npos, withGradient);
        Ref<Envelope> note(new Envelope());
        note->addKey(EnvelopeKey(4.0f, 199.9f));
        part->noteEnvelope = note;
        Ref<Device> device(new Device());
        while (glGetError() != GL_NO_ERROR) {
        }
        for (float beat : {100.0f, 200.0f, 200.1f}) {
            device->resetDevice();
            part->update(beat, 0.1f);
            part->render(*device, beat, 0.1f);
        }
        EXPECT_FALSE(part->liveNotes().empty());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(log.text().find(": GL_INVALID"), std::string::npos) << log.text();
    }
}

} // namespace

// The content description's reader on small descriptions and files written
// by the tests, against the real driver and the silent audio output.
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/Song.h"
#include "audio/SoundDevice.h"
#include "content/ContentLoader.h"
#include "content/Registry.h"
#include "rend/Framebuffer.h"
#include "rend/ImageEncoder.h"
#include "rend/MeshWriter.h"
#include "rend/Program.h"
#include "rend/Texture.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {
// This vertex shader reads only POSITION, so any program using it needs just that attribute.
const char* const PLAIN_VERTEX = R"(#version 420 core
in vec3 POSITION;
void main() { gl_Position = vec4(POSITION, 1.0); }
)";
// The uniforms "first" and "second" are the sampler names the program tests can map. A name not
// declared here, such as "absent", cannot be mapped.
const char* const SAMPLING_FRAGMENT = R"(#version 420 core
uniform sampler2D first;
uniform sampler2D second;
out vec4 colour;
void main() { colour = texture(first, vec2(0.5)) + texture(second, vec2(0.5)); }
)";
// Passes each triangle through unchanged, so test/geometry links with all three stages.
const char* const PASS_GEOMETRY = R"(#version 420 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }
)";
// Paired with FEEDBACK_GEOMETRY and no fragment shader, this gives a program whose only output is
// the captured varying.
const char* const FEEDBACK_VERTEX = R"(#version 420 core
in vec3 POSITION;
out vec3 moved;
void main() { moved = POSITION + 1.0; }
)";
// Emits one point carrying "captured", the varying that the feedback program tests name.
const char* const FEEDBACK_GEOMETRY = R"(#version 420 core
layout(points) in;
layout(points, max_vertices = 1) out;
in vec3 moved[];
out vec3 captured;
void main() { captured = moved[0]; EmitVertex(); }
)";

// The sections of a description; each case changes what it is about.
struct Sections {
    // The defaults give a description that loads: a valid song and empty framebuffers, shaders,
    // textures and models sections. A case changes one field, so any failure comes from that field
    // alone.
    std::string song = R"(<song file="music/song.wav" bpm="120"/>)";
    std::string framebuffers = "<framebuffers/>";
    std::string shaders = "<shaders/>";
    std::string textures = "<textures/>";
    std::string models = "<models/>";

    // The sections are always written in the order song, framebuffers, shaders, textures, models.
    // That is why a framebuffer cannot attach an image declared under textures.
    std::string xml() const { return "<demo>" + song + framebuffers + shaders + textures + models + "</demo>"; }
};

class ContentLoaderTest : public ::testing::Test {
protected:
    // The dummy SDL audio driver lets SoundDevice initialise without audio hardware. It is set
    // once, before any test of the suite.
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Registries are cleared before each test so that names registered by an earlier test cannot
    // satisfy or clash with this one.
    void SetUp() override
    {
        ASSERT_TRUE(gl.ready());
        clearRegistries();
        writeFixtures();
        ASSERT_TRUE(soundDevice->initialise());
    }
    void TearDown() override { clearRegistries(); }

    void writeFixtures()
    {
        namespace fs = std::filesystem;
        for (const char* folder : {"music", "shaders/test", "textures", "models"})
            fs::create_directories(data / folder);
        // A real wave file that loads as the song.
        writeBytes((data / "music/song.wav").string(), encodeWave(synthesizeTone(440.0, 1.0, 44100), 2, 44100));
        // A file that is present but cannot be decoded, for the "Unable to load song" case.
        writeFile(data / "music/broken.ogg", "OggS but nothing a decoder could use");
        writeFile(data / "shaders/test/plain.vert", PLAIN_VERTEX);
        writeFile(data / "shaders/test/plain.frag", SAMPLING_FRAGMENT);
        writeFile(data / "shaders/test/geometry.vert", PLAIN_VERTEX);
        writeFile(data / "shaders/test/geometry.frag", SAMPLING_FRAGMENT);
        writeFile(data / "shaders/test/geometry.geom", PASS_GEOMETRY);
        // Only the vertex stage of test/broken fails to compile; its fragment shader is valid.
        writeFile(data / "shaders/test/broken.vert", "#version 420 core\nvoid main() { nonsense }\n");
        writeFile(data / "shaders/test/broken.frag", SAMPLING_FRAGMENT);
        writeFile(data / "shaders/test/feedback.vert", FEEDBACK_VERTEX);
        writeFile(data / "shaders/test/feedback.geom", FEEDBACK_GEOMETRY);

        // Single-channel 4 x 4 image: 16 bytes, one per pixel, all set to 200.
        ImageEncoder::PNGDescription grey;
        grey.width = 4;
        grey.height = 4;
        grey.colorType = ImageEncoder::PNG_GREY;
        grey.rows.assign(16, 200);
        writeFile(data / "textures/grey.png", ImageEncoder::encodePNG(grey));
        ImageEncoder::PNGDescription face;
        face.width = 4;
        face.height = 4;
        // 48 bytes for 16 pixels, three per pixel. Six faces named sky_c00 to sky_c05 are what the
        // cube map named "sky" loads.
        face.rows.assign(48, 90);
        for (int i = 0; i < 6; ++i)
            writeFile(data / ("textures/sky_c0" + std::to_string(i) + ".png"), ImageEncoder::encodePNG(face));
        std::vector<uint8_t> rgb(8 * 8 * 3, 120);
        writeFile(data / "textures/photo.jpg", ImageEncoder::encodeJPEG(8, 8, 3, rgb.data()));
        // A file the image readers cannot read, plus one that starts like a PNG but holds no
        // image.
        writeFile(data / "textures/notes.txt", "not an image");
        writeFile(data / "textures/broken.png", "\x89PNG\r\n\x1a\n but then nothing");

        // A single triangle: three vertices and one bin of three indices whose highest vertex is
        // 2.
        MeshWriter mesh;
        mesh.vertexCount = 3;
        mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh.indices = {0, 1, 2};
        IndexBin bin;
        bin.indexCount = 3;
        bin.highestVertex = 2;
        mesh.bins = {bin};
        ASSERT_TRUE(mesh.writeFile((data / "models/triangle.rmsh").string())) << mesh.error;
        writeFile(data / "models/broken.rmsh", "RMSH?");
    }

    // demo.xml is rewritten on every call, so each case loads only its own description.
    bool load(const Sections& sections, float anisotropy = 1.0f, float maxAnisotropy = 16.0f)
    {
        writeFile(data / "demo.xml", sections.xml());
        return loadFile((data / "demo.xml").string(), anisotropy, maxAnisotropy);
    }

    // Each call makes a new loader and replaces the previous one. The environment is 1280 x 720,
    // so "screen/2" gives 640 x 360.
    bool loadFile(const std::string& path, float anisotropy = 1.0f, float maxAnisotropy = 16.0f)
    {
        ContentLoader::Environment environment;
        environment.width = 1280;
        environment.height = 720;
        environment.anisotropy = anisotropy;
        environment.maxAnisotropy = maxAnisotropy;
        environment.soundDevice = soundDevice.get();
        // Appending an empty component gives the folder path with a trailing separator.
        environment.dataFolder = (data / "").string();
        loader = std::make_unique<ContentLoader>(environment);
        return loader->load(path);
    }

    GLTestContext gl;
    TempDir folder;
    std::filesystem::path data = folder / "data";
    // One sound device is initialised in SetUp and shared by every loader this fixture makes.
    Ref<SoundDevice> soundDevice{new SoundDevice()};
    std::unique_ptr<ContentLoader> loader;
};

struct MessageCase {
    const char* about;
    std::function<void(Sections&)> change;
    const char* message;
};
}

// Every message that stops loading, each in its situation; the section is
// closed and the result is false.
TEST_F(ContentLoaderTest, EachFailureHasItsMessage)
{
    // Some inputs share a message. A bpm of 0 or a non-numeric bpm is reported like a missing one.
    // A missing file and a corrupt file both give "Unable to load song", and a missing cube map
    // face gives the image message.
    const MessageCase cases[] = {
        {"no song", [](Sections& s) { s.song = ""; }, "Unable to find song element"},
        {"song without file", [](Sections& s) { s.song = R"(<song bpm="120"/>)"; }, "Song without file attribute"},
        {"song without bpm", [](Sections& s) { s.song = R"(<song file="music/song.wav"/>)"; }, "Song without bpm attribute"},
        {"bpm 0", [](Sections& s) { s.song = R"(<song file="music/song.wav" bpm="0"/>)"; }, "Song without bpm attribute"},
        {"bpm not a number", [](Sections& s) { s.song = R"(<song file="music/song.wav" bpm="fast"/>)"; },
         "Song without bpm attribute"},
        {"missing song file", [](Sections& s) { s.song = R"(<song file="music/none.ogg" bpm="120"/>)"; }, "Unable to load song"},
        {"corrupt song file", [](Sections& s) { s.song = R"(<song file="music/broken.ogg" bpm="120"/>)"; }, "Unable to load song"},
        {"no framebuffers", [](Sections& s) { s.framebuffers = ""; }, "Unable to find framebuffers element"},
        {"texture without format", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><texture name="t" width="4" height="4"/></framebuffers>)";
         }, "Missing attributes in texture t"},
        {"texture of unknown format", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><texture name="t" width="4" height="4" format="rgb_565"/></framebuffers>)";
         }, "Invalid attributes in texture t"},
        {"texture of width 0", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><texture name="t" width="0" height="4" format="rgba_8888"/></framebuffers>)";
         }, "Invalid attributes in texture t"},
        {"cube map of negative size", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><cubemap name="c" width="-4" height="4" format="rgba_8888"/></framebuffers>)";
         }, "Invalid attributes in texture c"},
        {"texture too large for the driver", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><texture name="t" width="1000000" height="4" format="rgba_8888"/></framebuffers>)";
         }, "Unable to create texture t"},
        {"empty filtering", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><texture name="t" width="4" height="4" format="rgba_8888">)"
                              R"(<sampler><filtering/></sampler></texture></framebuffers>)";
         }, "Unable to find filtering attributes for texture t"},
        {"empty wrap", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><texture name="t" width="4" height="4" format="rgba_8888">)"
                              R"(<sampler><wrap q="edge"/></sampler></texture></framebuffers>)";
         }, "Unable to find wrap attributes for texture t"},
        {"render buffer without size", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><renderbuffer name="r" format="depth_24"/></framebuffers>)";
         }, "Missing attributes in renderbuffer r"},
        {"render buffer of unknown format", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><renderbuffer name="r" width="4" height="4" format="deep"/></framebuffers>)";
         }, "Invalid attributes in renderbuffer r"},
        {"render buffer too large", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><renderbuffer name="r" width="1000000" height="4" format="depth_24"/></framebuffers>)";
         }, "Unable to create renderbuffer r"},
        {"fbo without name", [](Sections& s) { s.framebuffers = "<framebuffers><fbo/></framebuffers>"; }, "FBO without name"},
        {"fbo with unknown attachment", [](Sections& s) {
             s.framebuffers = R"(<framebuffers><texture name="t" width="4" height="4" format="rgba_8888"/>)"
                              R"(<fbo name="f"><attachment buffer="t" type="color9"/></fbo></framebuffers>)";
         }, "FBO f unknown attachment type color9"},
        {"fbo naming an image", [](Sections& s) {
             // Framebuffers are read before images, so an attachment naming an image is not found.
             s.framebuffers = R"(<framebuffers><fbo name="f"><attachment buffer="grey" type="color0"/></fbo></framebuffers>)";
             s.textures = R"(<textures><image name="grey" file="grey.png"/></textures>)";
         }, "Unable to find attachment grey FBO f"},
        {"incomplete fbo", [](Sections& s) { s.framebuffers = R"(<framebuffers><fbo name="f"/></framebuffers>)"; },
         "Unable to create FBO f"},
        {"no shaders", [](Sections& s) { s.shaders = ""; }, "Unable to find shaders element"},
        {"program without name", [](Sections& s) { s.shaders = "<shaders><program/></shaders>"; }, "Program without name"},
        {"feedback varying without name", [](Sections& s) {
             s.shaders = R"(<shaders><program name="test/feedback"><feedback><varying/></feedback></program></shaders>)";
         }, "Feedback varying without name: test/feedback"},
        {"sampler without name", [](Sections& s) {
             s.shaders = R"(<shaders><program name="test/plain"><sampler/></program></shaders>)";
         }, "Program sampler without name: test/plain"},
        {"sampler defined twice", [](Sections& s) {
             s.shaders = R"(<shaders><program name="test/plain"><sampler name="first"/><sampler name="first"/></program></shaders>)";
         }, "Program sampler first redefined: test/plain"},
        {"vertex stage only", [](Sections& s) { s.shaders = R"(<shaders><program name="test/plain" vert="yes"/></shaders>)"; },
         "Program without valid shader setup: test/plain"},
        {"stage flags are exact", [](Sections& s) {
             // "YES" does not count for a stage flag.
             s.shaders = R"(<shaders><program name="test/plain" vert="YES" frag="yes"/></shaders>)";
         }, "Program without valid shader setup: test/plain"},
        {"program that does not compile", [](Sections& s) { s.shaders = R"(<shaders><program name="test/broken"/></shaders>)"; },
         "Unable to load program test/broken"},
        {"program without files", [](Sections& s) { s.shaders = R"(<shaders><program name="test/absent"/></shaders>)"; },
         "Unable to load program test/absent"},
        {"no textures", [](Sections& s) { s.textures = ""; }, "Unable to find textures element"},
        {"image without file", [](Sections& s) { s.textures = R"(<textures><image name="grey"/></textures>)"; },
         "malformed image/cubemap element"},
        {"image nobody can read", [](Sections& s) { s.textures = R"(<textures><image name="n" file="notes.txt"/></textures>)"; },
         "Unable to load image/cubemap n"},
        {"broken image", [](Sections& s) { s.textures = R"(<textures><image name="b" file="broken.png"/></textures>)"; },
         "Unable to load image/cubemap b"},
        {"cube map with a missing face", [](Sections& s) {
             s.textures = R"(<textures><cubemap name="c" file="none"/></textures>)";
         }, "Unable to load image/cubemap c"},
        {"stray element among images", [](Sections& s) {
             // Any element inside textures is loaded as an image, whatever its tag, and this one
             // fails.
             s.textures = R"(<textures><image name="grey" file="grey.png"/><picture name="p" file="grey.png"/></textures>)";
         }, "Unable to load image/cubemap p"},
        {"image filtering without filters", [](Sections& s) {
             s.textures = R"(<textures><image name="grey" file="grey.png"><sampler><filtering anisotropic="1"/></sampler></image></textures>)";
         }, "Unable to find filtering attributes"},
        {"image wrap without modes", [](Sections& s) {
             s.textures = R"(<textures><image name="grey" file="grey.png"><sampler><wrap/></sampler></image></textures>)";
         }, "Unable to find wrap attributes"},
        {"no models", [](Sections& s) { s.models = ""; }, "Unable to find models element"},
        {"mesh without file", [](Sections& s) { s.models = R"(<models><mesh name="m"/></models>)"; }, "Unable to find mesh attributes"},
        {"broken mesh", [](Sections& s) { s.models = R"(<models><mesh name="m" file="broken.rmsh"/></models>)"; },
         "Unable to load mesh broken.rmsh"},
    };
    // Registries are cleared for each case because whatever loaded before a failure stays
    // registered and could change the next case.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.about);
        clearRegistries();
        TestLog file;
        Sections sections;
        c.change(sections);
        EXPECT_FALSE(load(sections));
        EXPECT_TRUE(file.contains(c.message)) << file.text();
        auto lines = file.lines();
        ASSERT_FALSE(lines.empty());
        // Even when loading fails, the log section opened with "[content]" is closed with the same
        // line.
        EXPECT_EQ(lines.front(), "[content]");
        EXPECT_EQ(lines.back(), "[content]");
    }
}

// The GL checks the loader has made for it are reported under its own name:
// an error left pending before the images is taken by the first of them,
// the unpack alignment's.
TEST_F(ContentLoaderTest, GLChecksCarryTheLoadersName)
{
    TestLog file;
    Sections sections;
    sections.textures = R"(<textures><image name="grey" file="grey.png"/></textures>)";
    // An enable that the driver refuses leaves a GL_INVALID_ENUM pending before loading starts.
    glEnable(0xDEAD);
    ASSERT_TRUE(load(sections));
    const std::vector<std::string> lines = file.lines();
    const auto reported = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(" : GL_INVALID_ENUM") != std::string::npos;
    });
    ASSERT_NE(reported, lines.end()) << file.text();
    // The pending error is reported with the name of the loader's function, not that of the image
    // code.
    EXPECT_NE(reported->find(" DemoApplication::loadContentFromXML  +"), std::string::npos) << *reported;
}

// An image wider than the driver's textures is refused as a whole: no
// texture without a GL object is registered, and the load fails.
TEST_F(ContentLoaderTest, AnImageTheDriverRefusesFailsTheLoad)
{
    // The width is one past the driver's largest texture size, with two rows of one byte per
    // pixel. The image decodes, but creating the texture fails, and the message gives the allowed
    // range 1 to largest.
    TestLog file;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ImageEncoder::PNGDescription wide;
    wide.width = largest + 1;
    wide.height = 2;
    wide.colorType = ImageEncoder::PNG_GREY;
    wide.rows.assign(size_t(wide.width) * 2, 7);
    writeFile(data / "textures/wide.png", ImageEncoder::encodePNG(wide));
    Sections sections;
    sections.textures = R"(<textures><image name="wide" file="wide.png"/></textures>)";
    EXPECT_FALSE(load(sections));
    // Nothing is registered under the name, so no texture without a GL object is left behind.
    EXPECT_FALSE(textureRegistry().find("wide"));
    EXPECT_TRUE(file.contains("Texture2D::create: " + std::to_string(largest + 1) +
                              " x 2 x 1 is outside the driver's sizes (1 to " + std::to_string(largest) + ")"))
        << file.text();
    EXPECT_TRUE(file.contains("Unable to load image/cubemap wide")) << file.text();
}

// Three failures, each logged for its own reason: XML the parser rejects (with an "XML: " line), a
// file that does not exist, and a root element other than demo.
TEST_F(ContentLoaderTest, UnparsableFileGivesThePathAndTheParserReason)
{
    TestLog file;
    writeFile(data / "demo.xml", "<demo><song></demo>");
    EXPECT_FALSE(loadFile((data / "demo.xml").string()));
    EXPECT_TRUE(file.contains("Unable to load " + (data / "demo.xml").string()));
    auto lines = file.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("XML: ") != std::string::npos;
    }));
    TestLog missing;
    EXPECT_FALSE(loadFile((data / "absent.xml").string()));
    EXPECT_TRUE(missing.contains("Unable to load " + (data / "absent.xml").string()));
    TestLog other;
    writeFile(data / "other.xml", "<other><song/></other>");
    EXPECT_FALSE(loadFile((data / "other.xml").string()));
    EXPECT_TRUE(other.contains("Unable to find demo element"));
}

// Trace of the cases: without start, start is 0 and stop is -1. Start alone leaves stop at 0.
// Looping is true for "YES" but not for "maybe". With stop but no start, stop and looping stay at
// their defaults. A bpm of 120 is 120 / 60000 = 0.002 beats per millisecond.
TEST_F(ContentLoaderTest, SongLoopValuesAreReadInTurn)
{
    struct Case {
        const char* song;
        float start, stop;
        bool looping;
    };
    const Case cases[] = {
        {R"(<song file="music/song.wav" bpm="120"/>)", 0.0f, -1.0f, false},
        {R"(<song file="music/song.wav" bpm="120" start="16"/>)", 16.0f, 0.0f, false},
        {R"(<song file="music/song.wav" bpm="120" start="16" stop="32"/>)", 16.0f, 32.0f, false},
        {R"(<song file="music/song.wav" bpm="120" start="16" stop="32" looping="YES"/>)", 16.0f, 32.0f, true},
        {R"(<song file="music/song.wav" bpm="120" start="16" stop="32" looping="maybe"/>)", 16.0f, 32.0f, false},
        {R"(<song file="music/song.wav" bpm="120" stop="32" looping="1"/>)", 0.0f, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        Sections sections;
        sections.song = c.song;
        ASSERT_TRUE(load(sections));
        EXPECT_EQ(loader->loopStart(), c.start);
        EXPECT_EQ(loader->loopEnd(), c.stop);
        EXPECT_EQ(loader->looping(), c.looping);
        ASSERT_TRUE(loader->song());
        EXPECT_EQ(loader->song()->bpm(), 120);
        EXPECT_FLOAT_EQ(loader->song()->beatsPerMillisecond(), 0.002f);
    }
}

// The FBO comes before the buffers it attaches and still resolves. "screen/2" gives 640 x 360.
// "screen/" and "screen/0" fall back to the full 1280 x 720. The second "colour" is ignored.
TEST_F(ContentLoaderTest, RenderTargetsSizesAndFramebuffersInAnyOrder)
{
    Sections sections;
    sections.framebuffers = R"(<framebuffers>
        <fbo name="gbuffer"><attachment buffer="colour" type="color0"/><attachment buffer="depth" type="depth"/></fbo>
        <texture name="colour" width="screen/2" height="screen/2" format="rgba_8888">
          <sampler><filtering mag="linear"/><wrap t="repeat"/></sampler>
        </texture>
        <texture name="full" width="screen" height="screen" format="red_8"/>
        <texture name="undivided" width="screen/" height="screen/0" format="red_8"/>
        <cubemap name="cube" width="16" height="16" format="rgba_8888"/>
        <renderbuffer name="depth" width="screen/2" height="screen/2" format="depth_24"/>
        <texture name="colour" width="8" height="8" format="red_8"/>
      </framebuffers>)";
    ASSERT_TRUE(load(sections));

    Texture* colour = textureRegistry().find("colour");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->width(), 640);
    EXPECT_EQ(colour->height(), 360);
    EXPECT_EQ(colour->format(), FormatRGBA8888) << "the first of two textures of one name stays";
    EXPECT_EQ(colour->name(), "colour");
    // Only mag and wrap t are given. min stays at nearest and wrap s at edge, the defaults for
    // framebuffer textures.
    EXPECT_EQ(colour->state().magFilter, FilterLinear);
    EXPECT_EQ(colour->state().minFilter, FilterNearest);
    EXPECT_EQ(colour->state().wrapS, WrapEdge);
    EXPECT_EQ(colour->state().wrapT, WrapRepeat);
    EXPECT_FALSE(colour->state().depthCompare);
    EXPECT_EQ(textureRegistry().find("full")->width(), 1280);
    EXPECT_EQ(textureRegistry().find("undivided")->width(), 1280);
    EXPECT_EQ(textureRegistry().find("undivided")->height(), 720);
    EXPECT_EQ(textureRegistry().find("cube")->kind(), KindTextureCube);
    EXPECT_EQ(textureRegistry().find("depth")->kind(), KindRenderBuffer);

    Framebuffer* gbuffer = framebufferRegistry().find("gbuffer");
    ASSERT_TRUE(gbuffer);
    EXPECT_EQ(gbuffer->width(), 640);
    // The depth attachment does not count as a draw buffer, so only color0 is counted.
    EXPECT_EQ(gbuffer->drawBufferCount(), 1);
}

// With no stage flags, test/plain gets vertex and fragment shaders. test/geometry adds its
// geometry stage. test/feedback has no fragment stage, and type="separate" gives
// GL_SEPARATE_ATTRIBS.
TEST_F(ContentLoaderTest, ProgramsWithTheirStagesAndSamplers)
{
    TestLog file;
    Sections sections;
    sections.shaders = R"(<shaders>
        <program name="test/plain">
          <sampler name="first"><filtering mag="nearest"/><depth mode="ref" func="less"/><lod min="0" max="4" bias="0.5"/></sampler>
          <sampler name="absent"/>
        </program>
        <program name="test/geometry" geom="yes" vert="yes" frag="yes"/>
        <program name="test/feedback"><feedback type="separate"><varying name="captured"/></feedback></program>
      </shaders>)";
    ASSERT_TRUE(load(sections)) << file.text();
    Program* plain = programRegistry().find("test/plain");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->shader(StageVertex) && plain->shader(StageFragment));
    EXPECT_FALSE(plain->shader(StageGeometry));
    EXPECT_TRUE(programRegistry().find("test/geometry")->shader(StageGeometry));
    Program* feedback = programRegistry().find("test/feedback");
    ASSERT_TRUE(feedback);
    EXPECT_FALSE(feedback->shader(StageFragment));
    GLint mode = 0;
    glGetProgramiv(feedback->handle(), GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &mode);
    EXPECT_EQ(mode, GL_SEPARATE_ATTRIBS);

    // The sampler object of "first" carries its state; "absent" is not in
    // the program, which is harmless.
    ASSERT_EQ(plain->samplerObjects().size() > 0, true);
    EXPECT_TRUE(file.contains("Unable to map sampler absent to program (probably harmless): test/plain"));
    // samplerUnits and samplerObjects are parallel lists. The sampler object for "first" is the
    // one at the index whose unit matches, skipping null entries.
    GLint unit = plain->samplers().at("first").unit;
    GLint sampler = 0;
    for (size_t i = 0; i < plain->samplerUnits().size(); ++i)
        if (plain->samplerUnits()[i] == unit && plain->samplerObjects()[i])
            sampler = static_cast<GLint>(plain->samplerObjects()[i]->handle());
    ASSERT_NE(sampler, 0);
    GLint compare = 0;
    // The depth element's func="less" and the lod bias of 0.5 reach the GL sampler object.
    glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_COMPARE_FUNC, &compare);
    EXPECT_EQ(compare, GL_LESS);
    GLfloat bias = 0.0f;
    glGetSamplerParameterfv(static_cast<GLuint>(sampler), GL_TEXTURE_LOD_BIAS, &bias);
    EXPECT_EQ(bias, 0.5f);
}

// With the environment's vendor flag set, program samplers get no sampler object: the list is
// empty or its first entry is null.
TEST_F(ContentLoaderTest, ProgramSamplersAreNotAttachedOffNvidia)
{
    TestLog file;
    Sections sections;
    sections.shaders = R"(<shaders><program name="test/plain"><sampler name="first"/></program></shaders>)";
    writeFile(data / "demo.xml", sections.xml());
    ContentLoader::Environment environment;
    environment.width = 1280;
    environment.height = 720;
    environment.driver.nonNvidiaVendor = true;
    environment.soundDevice = soundDevice.get();
    environment.dataFolder = (data / "").string();
    ContentLoader offNvidia(environment);
    ASSERT_TRUE(offNvidia.load((data / "demo.xml").string()));
    EXPECT_TRUE(programRegistry().find("test/plain")->samplerObjects().empty() ||
                !programRegistry().find("test/plain")->samplerObjects()[0]);
}

// The description lists a cube map before the images, a "grey" given twice, and a JPEG with no
// sampler element, loaded with anisotropy 16 and a maximum of 16.
TEST_F(ContentLoaderTest, ImagesCubeMapsAndTheirSampling)
{
    Sections sections;
    sections.textures = R"(<textures>
        <cubemap name="sky" file="sky"/>
        <image name="grey" file="grey.png"><sampler><filtering min="nearest" anisotropic="0.5"/><wrap s="edge"/></sampler></image>
        <image name="photo" file="photo.jpg"/>
        <image name="grey" file="photo.jpg"/>
      </textures>)";
    ASSERT_TRUE(load(sections, 16.0f, 16.0f));

    Texture* sky = textureRegistry().find("sky");
    ASSERT_TRUE(sky) << "a cube map may come first among the images";
    EXPECT_EQ(sky->kind(), KindTextureCube);
    // The cube map's minification filter is plain linear, not the mipmap filter that 2D images
    // get.
    EXPECT_EQ(sky->state().minFilter, FilterLinear);

    Texture* grey = textureRegistry().find("grey");
    ASSERT_TRUE(grey);
    // The second "grey", from the JPEG, is ignored, so the grey PNG's single-channel format stays.
    EXPECT_EQ(grey->format(), FormatRed8) << "the first image of a name stays";
    EXPECT_EQ(grey->state().magFilter, FilterLinear);
    EXPECT_EQ(grey->state().minFilter, FilterNearest);
    EXPECT_EQ(grey->state().wrapS, WrapEdge);
    // Images default to repeat for wrap t, unlike framebuffer textures, which default to edge.
    EXPECT_EQ(grey->state().wrapT, WrapRepeat);
    grey->bind();
    GLfloat anisotropy = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    GLint mipWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &mipWidth);
    grey->unbind();
    // The anisotropy is 0.5 x 16 + 1 = 9, which is below the maximum of 16, so 9 is kept.
    EXPECT_EQ(anisotropy, 9.0f) << "min(16, 0.5 x 16 + 1)";
    // Mipmaps are generated, and 4 pixels halve to 2 and then 1 at level 2.
    EXPECT_EQ(mipWidth, 1) << "mipmaps are generated for 2D images";

    Texture* photo = textureRegistry().find("photo");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->format(), FormatRGB888);
    // A 2D image with no sampler element gets trilinear minification.
    EXPECT_EQ(photo->state().minFilter, FilterLinearMipmapLinear);
}

// A mesh registers under its element's name, and that name is stored on the mesh too.
TEST_F(ContentLoaderTest, MeshesAndAWholeDescriptionLoad)
{
    Sections sections;
    sections.models = R"(<models><mesh name="triangle" file="triangle.rmsh"/></models>)";
    ASSERT_TRUE(load(sections));
    ASSERT_TRUE(meshRegistry().find("triangle"));
    EXPECT_EQ(meshRegistry().find("triangle")->name(), "triangle");
}

// The shader failure stops loading, but the song and the framebuffer texture read before it stay.
TEST_F(ContentLoaderTest, WhatLoadedBeforeAFailureStaysRegistered)
{
    Sections sections;
    sections.framebuffers = R"(<framebuffers><texture name="kept" width="4" height="4" format="rgba_8888"/></framebuffers>)";
    sections.shaders = R"(<shaders><program name="test/broken"/></shaders>)";
    EXPECT_FALSE(load(sections));
    EXPECT_TRUE(textureRegistry().find("kept"));
    EXPECT_TRUE(loader->song());
}

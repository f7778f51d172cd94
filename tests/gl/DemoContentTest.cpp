// The demo's own textures and mesh, loaded from the committed files through
// the content description's real textures and models sections, against the
// real driver: every texture has the kind, size and format the parts expect.
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/SoundDevice.h"
#include "content/ContentLoader.h"
#include "content/Registry.h"
#include "rend/Mesh.h"
#include "rend/PNGLoader.h"
#include "rend/Texture.h"
#include "rend/Texture3D.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

const fs::path SOURCE_DATA = fs::path(NOCTURNE_SOURCE_DIR) / "data";

// The textures and models sections of data/demo.xml, as written there.
std::string sectionsOfDemoXml()
{
    // A file that fails to load, or a missing `demo` root, gives an empty string, and the caller
    // treats that as a missing section.
    TiXmlDocument document;
    if (!document.LoadFile((SOURCE_DATA / "demo.xml").string().c_str()))
        return {};
    const TiXmlElement* demo = document.FirstChildElement("demo");
    std::string text;
    // Both sections are required, textures then models; if either is absent the function returns
    // nothing rather than partial text.
    for (const char* section : {"textures", "models"}) {
        const TiXmlElement* element = demo ? demo->FirstChildElement(section) : nullptr;
        if (!element)
            return {};
        // TiXmlPrinter turns the element and all its children back into XML text, so the section
        // is copied exactly as committed.
        TiXmlPrinter printer;
        element->Accept(&printer);
        text += printer.CStr();
    }
    return text;
}

// Reads mip level 0 of whatever texture is bound to `target`, so the caller must bind first;
// `value` starts at 0 so a failed query reads as 0.
GLint level0(GLenum target, GLenum parameter)
{
    GLint value = 0;
    glGetTexLevelParameteriv(target, 0, parameter, &value);
    return value;
}

// Unlike `level0`, this binds and unbinds around the query itself, so callers pass only the
// texture.
GLint parameter(Texture& texture, GLenum name)
{
    GLint value = 0;
    texture.bind();
    glGetTexParameteriv(texture.target(), name, &value);
    texture.unbind();
    return value;
}

class DemoContent : public ::testing::Test {
protected:
    // The dummy SDL audio driver lets the sound device initialise without audio hardware; it is
    // set once, before any test in the suite runs.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    void SetUp() override { ASSERT_TRUE(gl.ready()); }
    // The registries are shared across tests, so each test's content is cleared to keep it out of
    // the next test.
    void TearDown() override { clearRegistries(); }

    // Loads the description into the registries; false (and the log) on failure.
    void loadContent()
    {
        // Clearing first means the registry size checked later counts only this load.
        clearRegistries();
        // The committed textures and models, with a short song beside them.
        fs::create_directories(data / "music");
        // The description needs a song, so a 0.2 second, 440 Hz tone is written beside the real
        // content instead of the demo's music.
        writeBytes((data / "music/song.wav").string(), encodeWave(synthesizeTone(440.0, 0.2, 44100), 2, 44100));
        // Symlinks let the loader read the committed textures and models through the temporary
        // data folder without copying them.
        fs::create_directory_symlink(SOURCE_DATA / "textures", data / "textures");
        fs::create_directory_symlink(SOURCE_DATA / "models", data / "models");
        std::string sections = sectionsOfDemoXml();
        // An ASSERT in a void helper returns early, leaving `loaded` false, which the test then
        // reports.
        ASSERT_FALSE(sections.empty()) << "data/demo.xml lacks its textures or models section";
        // A minimal description: the song, empty framebuffers and shaders sections, then the real
        // textures and models sections verbatim.
        writeFile(data / "demo.xml", R"(<demo><song file="music/song.wav" bpm="160"/><framebuffers/><shaders/>)" +
                                         sections + "</demo>");
        ASSERT_TRUE(soundDevice->initialise());
        ContentLoader::Environment environment;
        environment.width = 640;
        environment.height = 360;
        environment.soundDevice = soundDevice.get();
        // Appending an empty path adds a trailing separator, so the data folder ends in a
        // separator.
        environment.dataFolder = (data / "").string();
        loader = std::make_unique<ContentLoader>(environment);
        loaded = loader->load((data / "demo.xml").string());
    }

    GLTestContext gl;
    TestLog log;
    TempDir folder;
    fs::path data = folder / "data";
    Ref<SoundDevice> soundDevice{new SoundDevice()};
    std::unique_ptr<ContentLoader> loader;
    bool loaded = false;
};

struct Expected {
    const char* name;
    int kind;
    int width;
    int height;
    int format;
};

// The test also checks that the registry holds exactly this many textures, so a texture added to
// demo.xml needs a row here too.
const Expected TEXTURES[] = {
    {"pine-diff", KindTexture2D, 512, 512, FormatRGB888},
    {"pine-spec", KindTexture2D, 256, 256, FormatRed8},
    {"pine-dot3", KindTexture2D, 512, 512, FormatRGB888},
    {"metal-diff", KindTexture2D, 256, 256, FormatRGB888},
    {"metal-spec", KindTexture2D, 256, 256, FormatRed8},
    {"metal-dot3", KindTexture2D, 256, 256, FormatRGB888},
    {"gift-diff", KindTexture2D, 512, 512, FormatRGB888},
    {"gift-spec", KindTexture2D, 256, 256, FormatRed8},
    {"gift-dot3", KindTexture2D, 512, 512, FormatRGB888},
    {"white", KindTexture2D, 8, 8, FormatRGB888},
    {"default-dot3", KindTexture2D, 8, 8, FormatRGB888},
    {"message1", KindTexture2D, 256, 64, FormatRGB888},
    {"piano", KindTexture2D, 128, 128, FormatRGB888},
    // The piano's second pass samples it through the same 2D sampler.
    {"gradient", KindTexture2D, 256, 16, FormatRGB888},
    {"particle2", KindTexture2D, 64, 64, FormatRGBA8888},
    {"saltogpepper", KindTexture2D, 128, 128, FormatRGB888},
    {"pointlight", KindTexture2D, 128, 128, FormatRGBA8888},
    {"cubemaps/viruslight", KindTextureCube, 128, 128, FormatRGB888},
    {"color_map", KindTexture2D, 16, 256, FormatRGB888},
    {"noise", KindTexture2D, 256, 256, FormatRGB888},
    {"spotlight_sm_01", KindTexture2D, 256, 256, FormatRed8},
};
}

TEST_F(DemoContent, EveryTextureAndTheMeshLoadWithTheirExpectedShape)
{
    loadContent();
    ASSERT_TRUE(loaded) << log.text();
    // Any log line containing "Unable" fails the test even when the load as a whole reports
    // success.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("Unable"), std::string::npos) << line;

    EXPECT_EQ(textureRegistry().size(), std::size(TEXTURES)) << "no texture more than the parts name";
    for (const Expected& expected : TEXTURES) {
        SCOPED_TRACE(expected.name);
        Texture* texture = textureRegistry().find(expected.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->kind(), expected.kind);
        EXPECT_EQ(texture->format(), expected.format);
        // What the driver holds, not what the wrapper remembers.
        texture->bind();
        // For a cube map one face, negative Z, is queried; other kinds use the texture's own
        // target.
        GLenum target = expected.kind == KindTextureCube ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Z : texture->target();
        EXPECT_EQ(level0(target, GL_TEXTURE_WIDTH), expected.width);
        EXPECT_EQ(level0(target, GL_TEXTURE_HEIGHT), expected.height);
        texture->unbind();
        // Surface sizes are powers of two, so mipmaps and tiling stay clean.
        EXPECT_EQ(expected.width & (expected.width - 1), 0);
        EXPECT_EQ(expected.height & (expected.height - 1), 0);
    }

    // Sprites and look-up pictures clamp at their borders.
    for (const char* name : {"pointlight", "gradient", "color_map", "piano", "particle2", "spotlight_sm_01"}) {
        Texture* texture = textureRegistry().find(name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(parameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << name;
        EXPECT_EQ(parameter(*texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE) << name;
    }
    // The counter-cases: a tiled surface repeats, and the colour map filters linearly when
    // minified.
    EXPECT_EQ(parameter(*textureRegistry().find("pine-diff"), GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(*textureRegistry().find("color_map"), GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    Mesh* orn = meshRegistry().find("orn");
    ASSERT_NE(orn, nullptr);
    EXPECT_EQ(orn->binCount(), 36);
}

// The grading table read as the 3D texture its strip describes: 16 slices
// of 16 x 16, close to the identity, shadows cooled and highlights warmed.
TEST_F(DemoContent, ColourMapIsAGentleNightGradeOfTheIdentity)
{
    PNGLoader loader;
    // The 16 by 256 strip is cut into 16 slices, since 16 × 16 = 256 rows.
    Ref<Texture3D> table = loader.loadTexture3D((SOURCE_DATA / "textures/color_map.png").string(), 16);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->width(), 16);
    EXPECT_EQ(table->height(), 16);
    EXPECT_EQ(table->depth(), 16);

    // 16 × 16 × 16 voxels of 3 bytes is 12288 bytes; pack alignment 1 keeps the rows unpadded so
    // this size is exact.
    std::vector<uint8_t> voxels(16 * 16 * 16 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    table->bind();
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_UNSIGNED_BYTE, voxels.data());
    table->unbind();
    auto at = [&](int r, int g, int b, int channel) {
        // Red varies fastest, then green, then the blue slice, matching the texture's x, y, z
        // order: (1,0,0) starts at byte 3 and (0,0,1) at byte 768.
        return static_cast<int>(voxels[((static_cast<size_t>(b) * 16 + g) * 16 + r) * 3 + channel]);
    };
    int worst = 0;
    for (int b = 0; b < 16; ++b)
        for (int g = 0; g < 16; ++g)
            for (int r = 0; r < 16; ++r) {
                // Multiplying by 17 spreads 0..15 over 0..255, since 15 × 17 = 255.
                const int identity[3] = {r * 17, g * 17, b * 17};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(at(r, g, b, c) - identity[c]));
            }
    // The largest deviation from the identity must lie in (4, 24]: visible, but small.
    EXPECT_LE(worst, 24) << "a gentle grade";
    EXPECT_GT(worst, 4) << "a grade, not the identity";
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(at(0, 0, 0, c), 3) << "black stays black";
        EXPECT_GE(at(15, 15, 15, c), 252) << "white stays white";
    }
    // At level 4 blue must exceed red, and at level 12 red must exceed blue.
    EXPECT_GT(at(4, 4, 4, 2), at(4, 4, 4, 0)) << "a dark grey turns blue";
    EXPECT_GT(at(12, 12, 12, 0), at(12, 12, 12, 2)) << "a light grey turns warm";
    // Each channel still rises with its input, so no band of colours inverts.
    for (int i = 1; i < 16; ++i) {
        // Each channel is stepped along its own axis with the other two held at 8, and must rise
        // strictly at every step.
        EXPECT_GT(at(i, 8, 8, 0), at(i - 1, 8, 8, 0));
        EXPECT_GT(at(8, i, 8, 1), at(8, i - 1, 8, 1));
        EXPECT_GT(at(8, 8, i, 2), at(8, 8, i - 1, 2));
    }
}

// Normal maps hold unit vectors leaning out of the surface.
TEST_F(DemoContent, NormalMapsHoldOutwardUnitVectors)
{
    PNGLoader loader;
    for (const char* name : {"pine-dot3", "metal-dot3", "gift-dot3", "default-dot3"}) {
        SCOPED_TRACE(name);
        std::optional<Image> image = loader.loadImage((SOURCE_DATA / "textures" / (std::string(name) + ".png")).string());
        ASSERT_TRUE(image);
        // Pixels are read as three bytes below, so three components are required.
        ASSERT_EQ(image->components, 3);
        int bad = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const uint8_t* p = image->pixel(x, y);
                float n[3];
                for (int c = 0; c < 3; ++c)
                    n[c] = p[c] / 127.5f - 1.0f;
                float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // A pixel counts as bad when its length is off by more than 0.02 or its z is below
                // 0.2; the comparison's bool adds as 0 or 1.
                bad += std::fabs(length - 1.0f) > 0.02f || n[2] < 0.2f;
            }
        EXPECT_EQ(bad, 0);
    }
}

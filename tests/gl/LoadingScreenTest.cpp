// The loading screen drawn through the Device into a framebuffer and read
// back, with the demo's own loading shaders.
#include "demo/LoadingScreen.h"
#include "content/Registry.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/ImageEncoder.h"
#include "rend/Program.h"
#include "rend/Texture2D.h"

#include "DeviceFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

namespace {
// Copies the demo's loading vertex and fragment shaders and a 16x16 single-colour JPEG (200, 100,
// 50) into a temporary folder, and gives each test an 8x8 RGBA framebuffer to draw into.
// drawAndRead resets the device, aims it at that framebuffer, renders the screen at the given
// opacity and reads one pixel back at (4, 4) through raw GL. The tests check that opacity scales
// the colour, that a shader without the colour uniform ignores opacity, that releasing the screen
// removes its registry entries, and that a broken shader or a missing picture makes initiate fail.
std::string readText(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

class LoadingScreenTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Leftover entries from an earlier test would be found under the same names
        // ("loading.jpg", "loading") and would hide what this test loads.
        clearRegistries();
        const std::filesystem::path shaders = std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data/loading";
        writeFile(folder / "loading.vs", readText(shaders / "loading.vs"));
        writeFile(folder / "loading.fs", readText(shaders / "loading.fs"));
        // Every pixel has the same colour, so any texel that the read pixel samples should come
        // back as 200, 100, 50 to within the tests' tolerance of 3, with quality 100 keeping JPEG
        // drift small.
        std::vector<uint8_t> pixels(16 * 16 * 3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = 200;
            pixels[i + 1] = 100;
            pixels[i + 2] = 50;
        }
        writeFile(folder / "loading.jpg", ImageEncoder::encodeJPEG(16, 16, 3, pixels.data(), 100));

        Ref<Texture2D> colour(new Texture2D());
        // Only 8x8, so the sampled pixel (4, 4) lies inside it.
        ASSERT_TRUE(colour->create(8, 8, FormatRGBA8888));
        target = Ref<Framebuffer>(new Framebuffer());
        target->setAttachment(AttachColor0, colour);
        ASSERT_TRUE(target->create());
    }
    void TearDown() override
    {
        clearRegistries();
        target.reset();
        DeviceFixture::TearDown();
    }

    std::array<int, 4> drawAndRead(LoadingScreen& screen, float opacity)
    {
        device->resetDevice();
        device->setFramebuffer(target);
        screen.render(*device, opacity);
        std::array<uint8_t, 4> pixel{};
        // The read bypasses the Device: the target is bound as the read framebuffer and its first
        // colour attachment is selected.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target->handle());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }

    // Appending an empty component gives the folder with a trailing separator, so initiate
    // receives a directory prefix.
    std::string path() const { return (folder.path() / "").string(); }

    TempDir folder;
    Ref<Framebuffer> target;
};

// A tolerance of 3 per channel absorbs JPEG and blending rounding.
void expectNear(const std::array<int, 4>& pixel, const std::array<int, 4>& expected)
{
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel[i], expected[i], 3) << "channel " << i;
}
}

TEST_F(LoadingScreenTest, OpacityScalesThePicture)
{
    Ref<LoadingScreen> screen(new LoadingScreen());
    ASSERT_TRUE(screen->initiate(path()));
    // Opacity scales only the colour and alpha stays 255: at 0.5, 200 becomes 100, 100 becomes 50
    // and 50 becomes 25.
    expectNear(drawAndRead(*screen, 0.0f), {0, 0, 0, 255});
    expectNear(drawAndRead(*screen, 0.5f), {100, 50, 25, 255});
    expectNear(drawAndRead(*screen, 1.0f), {200, 100, 50, 255});
}

TEST_F(LoadingScreenTest, WithoutAColourUniformThereIsNoFade)
{
    // This shader samples the picture but declares no colour uniform, so the opacity has nothing
    // to reach and the picture draws at full strength even at 0.
    writeFile(folder / "loading.fs", "#version 420 core\nuniform sampler2D loading;\nin vec2 uv;\nout vec4 fragment;\n"
                                     "void main() { fragment = texture(loading, uv); }\n");
    Ref<LoadingScreen> screen(new LoadingScreen());
    ASSERT_TRUE(screen->initiate(path()));
    expectNear(drawAndRead(*screen, 0.0f), {200, 100, 50, 255});
}

TEST_F(LoadingScreenTest, ReleaseTakesItsEntriesOutOfTheRegistries)
{
    Ref<LoadingScreen> screen(new LoadingScreen());
    ASSERT_TRUE(screen->initiate(path()));
    EXPECT_TRUE(textureRegistry().find("loading.jpg"));
    EXPECT_TRUE(programRegistry().find("loading"));
    // Dropping the only reference destroys the screen, which must also take its texture and
    // program out of the registries.
    screen.reset();
    EXPECT_FALSE(textureRegistry().find("loading.jpg"));
    EXPECT_FALSE(programRegistry().find("loading"));
}

TEST_F(LoadingScreenTest, MissingPictureOrBrokenProgramFails)
{
    {
        TestLog file;
        // The picture is still intact, so the failure comes from the program, and the texture that
        // was already loaded must not stay registered.
        writeFile(folder / "loading.fs", "#version 420 core\nvoid main() { broken }\n");
        Ref<LoadingScreen> screen(new LoadingScreen());
        EXPECT_FALSE(screen->initiate(path()));
        EXPECT_FALSE(textureRegistry().find("loading.jpg")) << "the picture is released again";
        EXPECT_FALSE(file.lines().empty()) << "the compiler's complaint is in the log";
    }
    // Now the picture is gone as well, while the broken shader stays, and initiate must still
    // fail.
    std::filesystem::remove(folder / "loading.jpg");
    Ref<LoadingScreen> screen(new LoadingScreen());
    EXPECT_FALSE(screen->initiate(path()));
}

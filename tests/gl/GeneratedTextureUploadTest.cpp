// The demo's generated textures in the registry, read back from the driver:
// kinds, formats, sizes, texels and sampler states; textures of the content
// description kept; the demo application reading its gradient from "data/".
#include "content/Registry.h"
#include "effects/SimpleCurl3D.h"
#include "nocturne/GeneratedTextures.h"
#include "nocturne/Nocturne.h"
#include "rend/Texture2D.h"

#include "EffectsPictures.h"
#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {
// One row per generated texture: its target, level-0 size and internal format, the pixel format
// used for reading back, and the sampler state with its four swizzles.
struct Expected {
    const char* name;
    GLenum target;
    GLint width, height, depth;
    GLint internalFormat;
    GLenum pixelFormat;
    GLint minFilter, magFilter, wrap;
    GLint swizzle[4];
};

// All four use identity swizzles. Only the gradient clamps and minifies linearly; the others
// repeat and use nearest minification.
const Expected EXPECTED[] = {
    {"hos_gradient", GL_TEXTURE_1D, 256, 1, 1, GL_RGB8, GL_RGB, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {"random_normals", GL_TEXTURE_2D, 32, 32, 1, GL_RGB32F, GL_RGB, GL_NEAREST, GL_LINEAR, GL_REPEAT,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {"curl_vel_2d", GL_TEXTURE_2D, 256, 256, 1, GL_RG32F, GL_RG, GL_NEAREST, GL_LINEAR, GL_REPEAT,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {"curl_vel_3d", GL_TEXTURE_3D, 32, 32, 32, GL_RGB32F, GL_RGB, GL_NEAREST, GL_LINEAR, GL_REPEAT,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
};

// Queries level 0 of the texture bound to target; -1 remains if GL rejects the query.
GLint level(GLenum target, GLenum parameter)
{
    GLint value = -1;
    glGetTexLevelParameteriv(target, 0, parameter, &value);
    return value;
}

GLint parameter(GLenum target, GLenum name)
{
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// Reads level 0 of texture as count values of T, binding it for the read and unbinding afterwards.
// A pack alignment of 1 keeps rows unpadded and is left set. count must equal width x height x
// depth x components, e.g. 32 * 32 * 3 for random_normals, or the read overruns the vector.
template <class T>
std::vector<T> texels(const Texture& texture, GLenum format, GLenum type, size_t count)
{
    std::vector<T> read(count);
    glBindTexture(texture.target(), texture.handle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(texture.target(), 0, format, type, read.data());
    glBindTexture(texture.target(), 0);
    return read;
}

// Builds 256 RGB triplets, 768 bytes, with each channel a different function of i so that swapped
// or reversed channels show up. For example, i = 100 gives (155, 50, 44), the blue wrapping from
// 300 to 44.
std::string gradientBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += {static_cast<char>(255 - i), static_cast<char>(i / 2), static_cast<char>((i * 3) & 0xFF)};
    return bytes;
}

class GeneratedTextureUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.ready());
        // The registry is global. Clearing it before and after each test keeps one test's textures
        // out of the next.
        clearRegistries();
    }
    void TearDown() override { clearRegistries(); }

    // Each test gets a fresh folder for the gradient file.
    TempDir data;
    GLTestContext context;
};
}

TEST_F(GeneratedTextureUploadTest, EveryTextureWithItsFormatSizeTexelsAndSamplerState)
{
    writeFile(data / "hos_gradient.grad", gradientBytes());
    TestLog log;
    // createAll gets the folder with a trailing separator and reads hos_gradient.grad from it.
    ASSERT_TRUE(GeneratedTextures::createAll(data.path().string() + "/"));
    // An empty log means the gradient file was found and nothing was reported.
    EXPECT_EQ(log.text(), "");
    // Exactly the four textures of EXPECTED, and nothing more.
    EXPECT_EQ(textureRegistry().size(), 4u);

    for (const Expected& e : EXPECTED) {
        SCOPED_TRACE(e.name);
        Texture* texture = textureRegistry().find(e.name);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->name(), e.name);
        ASSERT_EQ(texture->target(), e.target);
        // Unbound after its upload.
        const GLenum binding = e.target == GL_TEXTURE_1D   ? GL_TEXTURE_BINDING_1D
                               : e.target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D
                                                           : GL_TEXTURE_BINDING_3D;
        // The target's binding must already be 0 before the texture is bound here for inspection.
        GLint bound = -1;
        glGetIntegerv(binding, &bound);
        EXPECT_EQ(bound, 0);

        glBindTexture(e.target, texture->handle());
        EXPECT_EQ(level(e.target, GL_TEXTURE_WIDTH), e.width);
        EXPECT_EQ(level(e.target, GL_TEXTURE_HEIGHT), e.height);
        EXPECT_EQ(level(e.target, GL_TEXTURE_DEPTH), e.depth);
        EXPECT_EQ(level(e.target, GL_TEXTURE_INTERNAL_FORMAT), e.internalFormat);
        EXPECT_EQ(parameter(e.target, GL_TEXTURE_MIN_FILTER), e.minFilter);
        EXPECT_EQ(parameter(e.target, GL_TEXTURE_MAG_FILTER), e.magFilter);
        EXPECT_EQ(parameter(e.target, GL_TEXTURE_WRAP_S), e.wrap);
        EXPECT_EQ(parameter(e.target, GL_TEXTURE_WRAP_T), e.wrap);
        // WRAP_R is checked on 1D and 2D textures too; the expected wrap applies to all three
        // coordinates.
        EXPECT_EQ(parameter(e.target, GL_TEXTURE_WRAP_R), e.wrap);
        const GLenum swizzles[] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                   GL_TEXTURE_SWIZZLE_A};
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(parameter(e.target, swizzles[c]), e.swizzle[c]) << "swizzle " << c;
        glBindTexture(e.target, 0);
    }

    const std::string gradient = gradientBytes();
    // 768 = 256 texels x 3 bytes. The read must equal the file's bytes, in order.
    const auto gradientTexels = texels<uint8_t>(*textureRegistry().find("hos_gradient"), GL_RGB, GL_UNSIGNED_BYTE, 768);
    EXPECT_EQ(gradientTexels, std::vector<uint8_t>(gradient.begin(), gradient.end()));

    const auto normals = texels<float>(*textureRegistry().find("random_normals"), GL_RGB, GL_FLOAT, 32 * 32 * 3);
    // The generators are called again and must give the same values that were uploaded.
    EXPECT_EQ(normals, GeneratedTextures::randomNormals());
    const auto velocities2D = texels<float>(*textureRegistry().find("curl_vel_2d"), GL_RG, GL_FLOAT, 256 * 256 * 2);
    EXPECT_EQ(velocities2D, GeneratedTextures::curlVelocity2D());
    const auto velocities3D =
        texels<float>(*textureRegistry().find("curl_vel_3d"), GL_RGB, GL_FLOAT, 32 * 32 * 32 * 3);
    // A freshly built field must yield the same velocities that were uploaded.
    Ref<SimpleCurl3D> field(new SimpleCurl3D());
    EXPECT_EQ(velocities3D, GeneratedTextures::curlVelocity3D(*field));

    // Pictures are written only when asked for; the checks above run either way.
    if (!pictures::wanted())
        return;
    // The textures as pictures, from what the driver holds: the gradient as a
    // strip, the random fields as colours of their components (2D texels
    // shown 8 x 8, the 3D field's slices z = 0, 8, 16, 24 side by side).
    std::vector<uint8_t> strip;
    // 32 copies of the 256-texel row make a 256 x 32 strip.
    for (int row = 0; row < 32; ++row)
        strip.insert(strip.end(), gradientTexels.begin(), gradientTexels.end());
    pictures::write("hos_gradient", 256, 32, strip);
    // Each output pixel takes the texel at (x / scale, y / scale); e.g. with scale 8, pixel x = 17
    // reads texel 2. Rows run from the top texel row down. Missing components read as 0, so the 2D
    // velocity picture has no blue.
    auto scaledUp = [](const std::vector<float>& values, int size, int components, int scale) {
        std::vector<uint8_t> rgb;
        for (int y = size * scale - 1; y >= 0; --y)
            for (int x = 0; x < size * scale; ++x) {
                const float* texel = &values[(size_t(y / scale) * size + x / scale) * components];
                for (int c = 0; c < 3; ++c)
                    rgb.push_back(pictures::signedByte(c < components ? texel[c] : 0.0f));
            }
        return rgb;
    };
    pictures::write("random_normals", 256, 256, scaledUp(normals, 32, 3, 8));
    pictures::write("curl_vel_2d", 256, 256, scaledUp(velocities2D, 256, 2, 1));
    std::vector<uint8_t> slices;
    for (int y = 32 * 8 - 1; y >= 0; --y)
        for (int slice = 0; slice < 4; ++slice)
            for (int x = 0; x < 32 * 8; ++x) {
                // Slice number s shows z = s * 8. For example, slice 2 at y = 100, x = 50 reads
                // texel x 6, y 12, z 16.
                const float* texel = &velocities3D[((size_t(slice * 8) * 32 + y / 8) * 32 + x / 8) * 3];
                for (int c = 0; c < 3; ++c)
                    slices.push_back(pictures::signedByte(texel[c]));
            }
    // Four 256-pixel slices side by side give a picture 1024 pixels wide.
    pictures::write("curl_vel_3d", 4 * 256, 256, slices);
}

TEST_F(GeneratedTextureUploadTest, WithoutAGradientFileTheGradientIsTheGreyRamp)
{
    TestLog log;
    ASSERT_TRUE(GeneratedTextures::createAll(data.path().string() + "/"));
    // Without the file, the message names the full path that was tried.
    EXPECT_TRUE(log.contains("Gradient " + (data / "hos_gradient.grad").string() +
                             " cannot be opened; the grey ramp stands in"));
    const auto gradient = texels<uint8_t>(*textureRegistry().find("hos_gradient"), GL_RGB, GL_UNSIGNED_BYTE, 768);
    // In the grey ramp, texel i is (i, i, i). Red is checked for every i; green and blue are
    // checked at 200.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gradient[size_t(i) * 3], i);
    EXPECT_EQ(gradient[3 * 200 + 1], 200);
    EXPECT_EQ(gradient[3 * 200 + 2], 200);
}

TEST_F(GeneratedTextureUploadTest, TexturesOfTheContentDescriptionAreKept)
{
    Ref<Texture2D> defined(new Texture2D());
    // Textures registered before createAll under the generated names stand in for content-defined
    // ones.
    ASSERT_TRUE(defined->create(4, 4, FormatRGBA8888));
    textureRegistry().add("random_normals", defined);
    Ref<Texture2D> gradient(new Texture2D());
    ASSERT_TRUE(gradient->create(2, 2, FormatRGBA8888));
    textureRegistry().add("hos_gradient", gradient);

    TestLog log;
    ASSERT_TRUE(GeneratedTextures::createAll(data.path().string() + "/"));
    // The same objects must come back, not replacements, with the 4 x 4 size rather than the
    // generated 32 x 32.
    EXPECT_EQ(textureRegistry().find("random_normals"), defined.get());
    EXPECT_EQ(textureRegistry().find("hos_gradient"), gradient.get());
    EXPECT_EQ(defined->width(), 4);
    EXPECT_TRUE(log.contains("Texture random_normals is defined by the content and kept"));
    EXPECT_TRUE(log.contains("Texture hos_gradient is defined by the content and kept"));
    // Not generated at all: the gradient file was never looked for.
    EXPECT_EQ(log.text().find("Gradient"), std::string::npos);
    // Textures without a content definition are still generated.
    ASSERT_TRUE(textureRegistry().find("curl_vel_2d"));
    ASSERT_TRUE(textureRegistry().find("curl_vel_3d"));
}

// The application reads "data/hos_gradient.grad" from its working folder.
TEST(NocturneContent, TheDemoReadsItsGradientFromItsDataFolder)
{
    TempDir folder;
    std::filesystem::create_directory(folder / "data");
    writeFile(folder / "data" / "hos_gradient.grad", gradientBytes());
    // Switching the working folder makes the relative data/ path resolve inside the temporary
    // folder; the previous folder is restored at the end.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    {
        // The application goes last: its destructor shuts SDL down.
        Nocturne demo;
        GLTestContext context;
        ASSERT_TRUE(context.ready());
        clearRegistries();
        // onCreateContent must pick up the file written above, so the gradient texels equal its
        // bytes.
        EXPECT_TRUE(demo.onCreateContent());
        Texture* texture = textureRegistry().find("hos_gradient");
        ASSERT_TRUE(texture);
        const std::string bytes = gradientBytes();
        EXPECT_EQ(texels<uint8_t>(*texture, GL_RGB, GL_UNSIGNED_BYTE, 768),
                  std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(textureRegistry().size(), 4u);
        // Cleared while the context still exists, before the scope destroys it.
        clearRegistries();
    }
    std::filesystem::current_path(previous);
}

// Image files become textures: 1D or 2D by height, 3D from a slice strip,
// read back from the driver with glGetTexImage.
#include "rend/ImageEncoder.h"
#include "rend/JPEGLoader.h"
#include "rend/PNGLoader.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ImageEncoder;

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is i*step + i/251, truncated to eight bits, so bytes 256 apart always differ and a
// shifted or swapped row shows up; for example i = 300, step 3 gives 900 + 1 = 901, stored as 133.
Bytes counting(size_t count, unsigned step)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * step + i / 251);
    return bytes;
}

// The rows must be packed for the colour type, such as width*4 bytes per row for PNG_RGBA, and are
// the file's rows, top row first.
std::string png(PNGColorType type, int width, int height, const Bytes& rows)
{
    PNGDescription d;
    d.width = width;
    d.height = height;
    d.colorType = type;
    d.rows = rows;
    return encodePNG(d);
}

// The rows of a top-first block in bottom-first order.
Bytes flipped(const Bytes& rows, size_t rowBytes)
{
    Bytes out;
    // Because the test is y-- > 0, y runs from the row count minus one down to 0; 8 bytes with
    // rowBytes 4 copy row 1, then row 0, and a partial trailing row is dropped by the division.
    for (size_t y = rows.size() / rowBytes; y-- > 0;)
        out.insert(out.end(), rows.begin() + y * rowBytes, rows.begin() + (y + 1) * rowBytes);
    return out;
}

GLint level0(GLenum target, GLenum parameter)
{
    // This reads whatever texture is bound to the target, so callers bind the texture first.
    GLint value = 0;
    glGetTexLevelParameteriv(target, 0, parameter, &value);
    return value;
}

// The texture's level 0 in the given pixel format, tightly packed.
Bytes readBack(Texture& texture, GLenum format, size_t size)
{
    // The 0xCD fill makes bytes the driver never wrote fail the comparison instead of matching a
    // zero pattern; size must be the texture's whole level 0 in this format.
    Bytes pixels(size, 0xCD);
    // Pack alignment 1 keeps odd rows, like 5 RGB pixels in 15 bytes, unpadded, so the result
    // compares byte for byte with tightly packed vectors.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    texture.bind();
    glGetTexImage(texture.target(), 0, format, GL_UNSIGNED_BYTE, pixels.data());
    texture.unbind();
    return pixels;
}

// Each test gets a fresh GL context, a capture of the log lines and a temporary folder, and checks
// ctx.ready() itself before any GL call.
class TextureLoading : public ::testing::Test {
protected:
    GLTestContext ctx;
    TestLog log;
    TempDir dir;

    // This writes the bytes to a file in the temporary folder and returns its path, so loaders
    // that take a file name can read it.
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string path = (dir / name).string();
        writeFile(path, bytes);
        return path;
    }
};

}

TEST_F(TextureLoading, OneRowMakesTexture1DAndMoreRowsTexture2D)
{
    ASSERT_TRUE(ctx.ready());
    PNGLoader loader;
    // 256 RGBA pixels make 1024 bytes, exactly one row.
    const Bytes strip = counting(256 * 4, 3);
    Ref<Texture> one = loader.loadTexture(file("strip.png", png(PNG_RGBA, 256, 1, strip)));
    ASSERT_TRUE(one);
    EXPECT_NE(dynamic_cast<Texture1D*>(one.get()), nullptr);
    EXPECT_EQ(one->kind(), KindTexture1D);
    EXPECT_EQ(one->format(), FormatRGBA8888);
    EXPECT_EQ(one->width(), 256);
    one->bind();
    EXPECT_EQ(level0(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(level0(GL_TEXTURE_1D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(readBack(*one, GL_RGBA, strip.size()), strip);

    const Bytes two = counting(256 * 2 * 4, 5);
    Ref<Texture> flat = loader.loadTexture(file("two.png", png(PNG_RGBA, 256, 2, two)));
    ASSERT_TRUE(flat);
    EXPECT_NE(dynamic_cast<Texture2D*>(flat.get()), nullptr);
    EXPECT_EQ(flat->height(), 2);
    // GL's row 0 is the file's bottom row.
    EXPECT_EQ(readBack(*flat, GL_RGBA, two.size()), flipped(two, 256 * 4));

    // Each created texture logs one line with width x height and the channel count.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"PNG: create Texture1D from resource (256x1 4)",
                                                     "PNG: create Texture2D from resource (256x2 4)"}));
}

TEST_F(TextureLoading, UnpaddedRowsUploadWhateverTheCallersAlignment)
{
    ASSERT_TRUE(ctx.ready());
    // An unpack alignment of 8 would pad 15-byte and 7-byte rows if the loaders used it; the check
    // after the loads shows that the value is left as the caller set it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    PNGLoader png;
    JPEGLoader jpeg;
    // Rows of 5 x 3 and 7 x 1 bytes: any padding would shear the image.
    const Bytes rgb = counting(5 * 3 * 3, 11);
    Ref<Texture> colour = png.loadTexture(file("odd.png", ::png(PNG_RGB, 5, 3, rgb)));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->format(), FormatRGB888);
    EXPECT_EQ(readBack(*colour, GL_RGB, rgb.size()), flipped(rgb, 5 * 3));

    // The top 8 rows are 230 and the bottom 8 are 20, so the edge falls between JPEG's 8-row
    // blocks and each block decodes close to its value, hence the tolerance of 4.
    Bytes grey(7 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 7; ++x)
            grey[size_t(y) * 7 + x] = uint8_t(y < 8 ? 230 : 20);
    // A single-channel JPEG becomes a one-channel red texture, hence the name.
    Ref<Texture> red = jpeg.loadTexture(file("grey.jpg", encodeJPEG(7, 16, 1, grey.data(), 100)));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->format(), FormatRed8);
    red->bind();
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_R8);
    const Bytes back = readBack(*red, GL_RED, grey.size());
    for (int x = 0; x < 7; ++x) {
        EXPECT_NEAR(back[x], 20, 4) << x;            // bottom row first
        EXPECT_NEAR(back[15 * 7 + x], 230, 4) << x;  // the file's top row last
    }

    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"PNG: create Texture2D from resource (5x3 3)",
                                                     "JPEG: create Texture2D from resource (7x16 1)"}));
}

TEST_F(TextureLoading, SliceStripMakesTexture3D)
{
    ASSERT_TRUE(ctx.ready());
    PNGLoader loader;
    // 64 slices of 64 x 64 stacked vertically, each with its own values.
    Bytes strip(64 * 4096);
    for (size_t y = 0; y < 4096; ++y)
        for (size_t x = 0; x < 64; ++x)
            strip[y * 64 + x] = uint8_t((y / 64) * 4 + x + y % 64 * 7);
    // The last argument is the slice height: 4096 / 64 gives a depth of 64.
    Ref<Texture3D> volume = loader.loadTexture3D(file("volume.png", png(PNG_GREY, 64, 4096, strip)), 64);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->width(), 64);
    EXPECT_EQ(volume->height(), 64);
    EXPECT_EQ(volume->depth(), 64);
    volume->bind();
    EXPECT_EQ(level0(GL_TEXTURE_3D, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(level0(GL_TEXTURE_3D, GL_TEXTURE_HEIGHT), 64);
    EXPECT_EQ(level0(GL_TEXTURE_3D, GL_TEXTURE_DEPTH), 64);
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    // Slice 0 is the strip's bottom slice, its rows bottom first.
    EXPECT_EQ(readBack(*volume, GL_RED, strip.size()), flipped(strip, 64));

    // A strip that is not a whole number of slices drops the remainder.
    JPEGLoader jpeg;
    const Bytes grey(8 * 20, 100);
    Ref<Texture3D> partial = jpeg.loadTexture3D(file("partial.jpg", encodeJPEG(8, 20, 1, grey.data(), 90)), 8);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->depth(), 2);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"PNG: create Texture3D from resource (64x4096x64 1)",
                                                     "JPEG: create Texture3D from resource (8x20x2 1)"}));
}

// JPEG's memory and stream entry points return no texture and log nothing, so the log holds only
// the two PNG lines.
TEST_F(TextureLoading, PNGAlsoLoadsFromMemoryAndStreamsButJPEGDoesNot)
{
    ASSERT_TRUE(ctx.ready());
    PNGLoader png;
    JPEGLoader jpeg;
    // Grey plus alpha is 2 bytes a pixel: 32 bytes in 8-byte rows, read back as RG.
    const Bytes ga = counting(4 * 4 * 2, 9);
    const std::string bytes = ::png(PNG_GREY_ALPHA, 4, 4, ga);
    Ref<Texture> fromMemory = png.loadTextureFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::istringstream stream(bytes);
    Ref<Texture> fromStream = png.loadTextureFromStream(stream);
    ASSERT_TRUE(fromMemory && fromStream);
    EXPECT_EQ(fromMemory->format(), FormatRedGreen88);
    EXPECT_EQ(readBack(*fromMemory, GL_RG, ga.size()), flipped(ga, 8));
    EXPECT_EQ(readBack(*fromStream, GL_RG, ga.size()), flipped(ga, 8));

    const Bytes grey(8 * 8, 50);
    const std::string jpg = encodeJPEG(8, 8, 1, grey.data(), 90);
    EXPECT_FALSE(jpeg.loadTextureFromMemory(reinterpret_cast<const uint8_t*>(jpg.data()), jpg.size()));
    std::istringstream jpegStream(jpg);
    EXPECT_FALSE(jpeg.loadTextureFromStream(jpegStream));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"PNG: create Texture2D from resource (4x4 2)",
                                                     "PNG: create Texture2D from resource (4x4 2)"}));
}

TEST_F(TextureLoading, FailuresGiveNoTextureAndTheirLine)
{
    ASSERT_TRUE(ctx.ready());
    PNGLoader png;
    JPEGLoader jpeg;
    const std::string missingPNG = (dir / "missing.png").string();
    const std::string missingJPEG = (dir / "missing.jpg").string();
    // 48 bytes are 4 x 4 RGB pixels.
    const std::string good = ::png(PNG_RGB, 4, 4, counting(48, 1));
    // Half of a valid file is a truncated PNG.
    const std::string cut = file("cut.png", good.substr(0, good.size() / 2));
    const std::string junk = file("junk.jpg", "not a picture");

    EXPECT_FALSE(png.loadTexture(missingPNG));
    EXPECT_FALSE(png.loadTexture3D(missingPNG, 4));
    EXPECT_FALSE(jpeg.loadTexture(missingJPEG));  // silent
    EXPECT_FALSE(png.loadTexture(cut));
    // Valid bytes one short of the end must still fail from memory.
    EXPECT_FALSE(png.loadTextureFromMemory(reinterpret_cast<const uint8_t*>(good.data()), good.size() - 1));
    EXPECT_FALSE(jpeg.loadTexture3D(junk, 4));
    // A slice height of 0 is refused with its own line before any texture is made.
    EXPECT_FALSE(png.loadTexture3D(file("good.png", good), 0));
    // The lines follow the call order: the missing JPEG adds none, the truncated file and the
    // short memory both give the same line without a path, and the junk JPEG's line names its
    // file.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "PNG: unable to open " + missingPNG, "PNG: unable to open " + missingPNG,
                               "Error while loading PNG image", "Error while loading PNG image",
                               "Error while loading JPEG image " + junk, "PNG: slice height 0 is not positive"}));
}

// A picture up to the driver's largest texture decodes and becomes a texture
// of its size; one the driver refuses gives no texture at all, from every
// entry point, instead of one without a GL object.
TEST_F(TextureLoading, TexturesAsLargeAsTheDriverTakesAndNoLarger)
{
    ASSERT_TRUE(ctx.ready());
    GLint largest = 0, largest3D = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &largest3D);
    // The test needs a driver that accepts 8200 x 8200, a single-channel image of about 67 MB.
    ASSERT_GE(largest, 8200);
    PNGLoader loader;

    Ref<Texture> big = loader.loadTexture(file("big.png", png(PNG_GREY, 8200, 8200, Bytes(8200 * 8200, 90))));
    ASSERT_TRUE(big) << log.text();
    EXPECT_NE(big->handle(), 0u);
    big->bind();
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 8200);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 8200);
    big->unbind();
    big.reset();

    // These are one pixel past the driver's limits: two rows go to Texture2D, one row to
    // Texture1D, and 4 x (largest3D + 1) with slice height 1 makes a depth of largest3D + 1.
    const std::string wide = png(PNG_GREY, largest + 1, 2, Bytes(size_t(largest + 1) * 2, 7));
    const std::string row = png(PNG_GREY, largest + 1, 1, Bytes(size_t(largest + 1), 7));
    const std::string deep = png(PNG_GREY, 4, largest3D + 1, Bytes(size_t(largest3D + 1) * 4, 7));
    EXPECT_FALSE(loader.loadTexture(file("wide.png", wide)));
    EXPECT_FALSE(loader.loadTexture(file("row.png", row)));
    EXPECT_FALSE(loader.loadTextureFromMemory(reinterpret_cast<const uint8_t*>(wide.data()), wide.size()));
    std::istringstream stream(wide);
    EXPECT_FALSE(loader.loadTextureFromStream(stream));
    EXPECT_FALSE(loader.loadTexture3D(file("deep.png", deep), 1));

    // Each refused picture still logs its "create ... from resource" line, followed by the create
    // call's size line giving the driver's range; the wide picture logs the same pair from the
    // file, memory and stream entry points.
    const std::string beyond = std::to_string(largest + 1);
    const std::string limit = "(1 to " + std::to_string(largest) + ")";
    const std::string wideLine = "Texture2D::create: " + beyond + " x 2 x 1 is outside the driver's sizes " + limit;
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "PNG: create Texture2D from resource (8200x8200 1)",
                  "PNG: create Texture2D from resource (" + beyond + "x2 1)", wideLine,
                  "PNG: create Texture1D from resource (" + beyond + "x1 1)",
                  "Texture1D::create: " + beyond + " x 1 x 1 is outside the driver's sizes " + limit,
                  "PNG: create Texture2D from resource (" + beyond + "x2 1)", wideLine,
                  "PNG: create Texture2D from resource (" + beyond + "x2 1)", wideLine,
                  "PNG: create Texture3D from resource (4x" + std::to_string(largest3D + 1) + "x" +
                      std::to_string(largest3D + 1) + " 1)",
                  "Texture3D::create: 4 x 1 x " + std::to_string(largest3D + 1) +
                      " is outside the driver's sizes (1 to " + std::to_string(largest3D) + ")"}));
}

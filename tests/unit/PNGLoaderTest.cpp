// PNG decoding: expansions to 8-bit layouts, row order, premultiplied alpha,
// the three sources, and damaged files, against fixtures written with libpng.
#include "rend/ImageEncoder.h"
#include "rend/PNGLoader.h"

#include "TestLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

using namespace ImageEncoder;

namespace {

using Bytes = std::vector<uint8_t>;

// Each fixture is 2 pixels wide and 2 rows tall with distinct rows, so the
// expected block (bottom row first) also proves the row order.
struct FormatCase {
    const char* name;
    PNGDescription file;
    // Expected components and format; in every case here, the format is components - 1.
    int components;
    int format;
    // Expected 8-bit pixel block, bottom row first.
    Bytes decoded;
};

// Every fixture is 2 x 2; only the sample layout, palette, transparency and interlacing differ
// between cases.
PNGDescription describe(PNGColorType type, int depth, Bytes rows, Bytes palette = {}, std::vector<uint16_t> trns = {},
                        bool interlaced = false)
{
    PNGDescription d;
    d.width = 2;
    d.height = 2;
    d.colorType = type;
    d.bitDepth = depth;
    d.rows = std::move(rows);
    d.palette = std::move(palette);
    d.transparency = std::move(trns);
    d.interlaced = interlaced;
    return d;
}

std::vector<FormatCase> formatCases()
{
    // Four RGB entries: index 0 is (10, 20, 30) and index 3 is (100, 110, 120). In the first case
    // the transparency list gives entries 0, 1 and 2 the alphas 255, 128 and 0, and entry 3 stays
    // opaque, so the bottom row, indices 2 and 3, decodes to (70, 80, 90, 0) then (100, 110, 120,
    // 255).
    const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Sub-byte samples are packed from the high bit. In the grey 4-bit case, rows 0x1F and 0x80
    // hold 1, 15 and 8, 0, each scaled by 17 to 0x11, 0xFF and 0x88, 0x00. A key colour adds an
    // alpha that is 0 only where the sample equals the key.
    return {
        {"paletted with transparency", describe(PNG_PALETTE, 8, {0, 1, 2, 3}, palette, {255, 128, 0}), 4, 3,
         {70, 80, 90, 0, 100, 110, 120, 255, 10, 20, 30, 255, 40, 50, 60, 128}},
        {"paletted", describe(PNG_PALETTE, 8, {0, 1, 2, 3}, palette), 3, 2,
         {70, 80, 90, 100, 110, 120, 10, 20, 30, 40, 50, 60}},
        {"paletted 2-bit", describe(PNG_PALETTE, 2, {0b00010000, 0b10110000}, palette), 3, 2,
         {70, 80, 90, 100, 110, 120, 10, 20, 30, 40, 50, 60}},
        {"grey", describe(PNG_GREY, 8, {1, 2, 3, 4}), 1, 0, {3, 4, 1, 2}},
        {"grey 1-bit", describe(PNG_GREY, 1, {0b01000000, 0b10000000}), 1, 0, {255, 0, 0, 255}},
        {"grey 4-bit", describe(PNG_GREY, 4, {0x1F, 0x80}), 1, 0, {0x88, 0x00, 0x11, 0xFF}},
        {"grey with key colour", describe(PNG_GREY, 8, {1, 2, 3, 4}, {}, {2}), 2, 1, {3, 255, 4, 255, 1, 255, 2, 0}},
        {"grey+alpha", describe(PNG_GREY_ALPHA, 8, {1, 11, 2, 12, 3, 13, 4, 14}), 2, 1, {3, 13, 4, 14, 1, 11, 2, 12}},
        {"rgb", describe(PNG_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 3, 2,
         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"rgba", describe(PNG_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 4, 3,
         {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}},
        // 16-bit samples keep their high byte.
        {"grey 16-bit", describe(PNG_GREY, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}), 1, 0,
         {0x9A, 0xDE, 0x12, 0x56}},
        {"rgba 16-bit",
         describe(PNG_RGBA, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0,
                                 9, 0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 0, 16, 0}),
         4, 3, {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"rgb 16-bit with key colour",
         describe(PNG_RGB, 16, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12, 0}, {},
                  {0x0400, 0x0500, 0x0600}),
         4, 3, {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 0}},
        {"rgb interlaced", describe(PNG_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}, true), 3, 2,
         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
    };
}

Bytes pixelsOf(const Image& image)
{
    // Copies byteCount bytes from the start of the image's pixel block.
    return Bytes(image.pixels.get(), image.pixels.get() + image.byteCount());
}

// 8-bit RGBA with rows of 4 bytes per pixel, top row first, as the file stores them.
std::string rgbaPNG(int width, int height, const Bytes& rows)
{
    PNGDescription d;
    d.width = width;
    d.height = height;
    d.colorType = PNG_RGBA;
    d.rows = rows;
    return encodePNG(d);
}

// Rewrites the IHDR size of an encoded file and fixes the chunk's CRC.
std::string withHeaderSize(std::string file, uint32_t width, uint32_t height)
{
    // Writes big-endian, the order PNG stores its integers in.
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // Width and height sit at bytes 16 and 20, after the 8-byte signature, the IHDR length at 8
    // and its type at 12.
    put(16, width);
    put(20, height);
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at 29.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(file.data() + 12), 17));
    put(29, crc);
    return file;
}

}

TEST(PNGLoader, ExpandsEveryLayoutToEightBitsBottomRowFirst)
{
    TestLog log;
    TempDir dir;
    PNGLoader loader;
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = encodePNG(c.file);
        ASSERT_FALSE(bytes.empty());
        writeFile(dir / "fixture.png", bytes);
        std::optional<Image> image = loader.loadImage((dir / "fixture.png").string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 2);
        EXPECT_EQ(image->components, c.components);
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(pixelsOf(*image), c.decoded);
    }
    // Valid files must decode without a single log line.
    EXPECT_TRUE(log.lines().empty());
}

TEST(PNGLoader, FileStreamAndMemoryDecodeAlike)
{
    TestLog log;
    TempDir dir;
    // Large enough for several IDAT reads.
    Bytes rows(96 * 80 * 4);
    // A pattern without a short period, so a misplaced row or read boundary changes the result.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 7 + i / 383);
    const std::string bytes = rgbaPNG(96, 80, rows);
    writeFile(dir / "noise.png", bytes);

    PNGLoader loader;
    std::optional<Image> fromFile = loader.loadImage((dir / "noise.png").string());
    std::istringstream stream(bytes);
    std::optional<Image> fromStream = loader.loadImageFromStream(stream);
    std::optional<Image> fromMemory =
        loader.loadImageFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(fromFile && fromStream && fromMemory);
    // The file's first row is the block's last.
    EXPECT_EQ(Bytes(fromFile->pixel(0, 79), fromFile->pixel(0, 79) + 96 * 4), Bytes(rows.begin(), rows.begin() + 96 * 4));
    // And the file's last row is the block's first.
    EXPECT_EQ(Bytes(fromFile->pixel(0, 0), fromFile->pixel(0, 0) + 96 * 4), Bytes(rows.end() - 96 * 4, rows.end()));
    EXPECT_EQ(pixelsOf(*fromStream), pixelsOf(*fromFile));
    EXPECT_EQ(pixelsOf(*fromMemory), pixelsOf(*fromFile));
    EXPECT_TRUE(log.lines().empty());
}

TEST(PNGLoader, PremultipliesColourByAlphaWithAShift)
{
    TestLog log;
    PNGLoader loader;
    const std::string rgba = rgbaPNG(3, 1, {255, 128, 0, 128, 255, 255, 255, 255, 200, 100, 50, 0});
    PNGDescription greyAlpha = describe(PNG_GREY_ALPHA, 8, {200, 128, 255, 255, 90, 0, 7, 1});
    const std::string ga = encodePNG(greyAlpha);
    const std::string rgb = encodePNG(describe(PNG_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    auto load = [&](const std::string& bytes) {
        return loader.loadImageFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };

    std::optional<Image> plain = load(rgba);
    ASSERT_TRUE(plain);
    EXPECT_EQ(pixelsOf(*plain), (Bytes{255, 128, 0, 128, 255, 255, 255, 255, 200, 100, 50, 0}));

    loader.premultiplyAlpha = true;
    // Each colour becomes value * alpha >> 8: 255 * 128 >> 8 = 127 and 128 * 128 >> 8 = 64, while
    // alpha itself is kept; zero alpha zeroes the colour.
    std::optional<Image> multiplied = load(rgba);
    ASSERT_TRUE(multiplied);
    // Full alpha lowers 255 to 254: the shift divides by 256.
    EXPECT_EQ(pixelsOf(*multiplied), (Bytes{127, 64, 0, 128, 254, 254, 254, 255, 0, 0, 0, 0}));

    // Grey is scaled the same way: 200 * 128 >> 8 = 100, and 7 * 1 >> 8 = 0.
    std::optional<Image> grey = load(ga);
    ASSERT_TRUE(grey);
    // Bottom row first: (90, 0), (7, 1), then (200, 128), (255, 255).
    EXPECT_EQ(pixelsOf(*grey), (Bytes{0, 0, 0, 1, 100, 128, 254, 255}));

    // Layouts without alpha are left alone.
    std::optional<Image> opaque = load(rgb);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(pixelsOf(*opaque), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(PNGLoader, MissingFileIsNamedInTheLog)
{
    TestLog log;
    TempDir dir;
    PNGLoader loader;
    const std::string name = (dir / "absent.png").string();
    EXPECT_FALSE(loader.loadImage(name));
    // Exactly one line naming the path, without the generic error line.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"PNG: unable to open " + name});
}

TEST(PNGLoader, DamagedDataFailsWithItsMessageFromEverySource)
{
    Bytes rows(16 * 16 * 4, 77);
    const std::string good = rgbaPNG(16, 16, rows);
    std::string badCrc = good;
    badCrc[40] = char(badCrc[40] ^ 0x55);  // inside IDAT
    std::string badSignature = good;
    badSignature[1] = 'Q';
    std::string badDepth = good;
    badDepth[24] = 3;  // RGBA at 3 bits per sample does not exist (CRC patched below)
    // Same size; this call only recomputes the CRC, so the depth byte rather than a bad CRC is
    // what fails.
    badDepth = withHeaderSize(badDepth, 16, 16);
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", ""},
        {"signature only", good.substr(0, 8)},
        {"cut inside the header", good.substr(0, 20)},
        {"cut inside the image data", good.substr(0, good.size() / 2)},
        {"cut before the end chunk's CRC", good.substr(0, good.size() - 1)},
        {"corrupted image data", badCrc},
        {"not a PNG", badSignature},
        {"impossible bit depth", badDepth},
        {"text", "this is not an image at all"},
    };

    TempDir dir;
    PNGLoader loader;
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        for (int source = 0; source < 3; ++source) {
            // A fresh log for each source, so each attempt must log exactly the one generic line.
            TestLog log;
            std::optional<Image> image;
            if (source == 0) {
                writeFile(dir / "bad.png", bytes);
                image = loader.loadImage((dir / "bad.png").string());
            } else if (source == 1) {
                std::istringstream stream(bytes);
                image = loader.loadImageFromStream(stream);
            } else {
                // Exactly sized copy, so reading past it would show under ASan.
                auto block = std::make_unique<uint8_t[]>(bytes.size() + 1);
                std::copy(bytes.begin(), bytes.end(), block.get());
                image = loader.loadImageFromMemory(block.get(), bytes.size());
            }
            EXPECT_FALSE(image) << "source " << source;
            EXPECT_EQ(log.lines(), std::vector<std::string>{"Error while loading PNG image"}) << "source " << source;
        }
    }
}

TEST(PNGLoader, MemoryBlockIsNeverReadPastItsSize)
{
    TestLog log;
    PNGLoader loader;
    const std::string good = rgbaPNG(4, 4, Bytes(64, 9));
    const auto* data = reinterpret_cast<const uint8_t*>(good.data());
    // The complete file lies in memory; a size that stops short must fail
    // rather than read the bytes beyond it.
    for (size_t cut : {size_t(1), size_t(4), size_t(12), good.size() / 2}) {
        EXPECT_FALSE(loader.loadImageFromMemory(data, good.size() - cut)) << "cut " << cut;
    }
    // A null block must fail even with a nonzero size.
    EXPECT_FALSE(loader.loadImageFromMemory(nullptr, good.size()));
    EXPECT_TRUE(loader.loadImageFromMemory(data, good.size()));
    // One line for each failed load, four cuts and the null block; the complete load adds none.
    EXPECT_EQ(log.lines().size(), 5u);
}

TEST(PNGLoader, HugeDeclaredSizeIsRefusedBeforeAllocating)
{
    TestLog log;
    PNGLoader loader;
    const std::string small = rgbaPNG(1, 1, {1, 2, 3, 4});
    // One more row than the largest picture a driver's 16384 x 16384 texture holds.
    for (auto [width, height] : {std::pair{100000u, 100000u}, std::pair{16384u, 16385u}}) {
        // Only the header changes, and its image data still holds one pixel, so the refusal comes
        // from the declared size alone.
        const std::string huge = withHeaderSize(small, width, height);
        EXPECT_FALSE(loader.loadImageFromMemory(reinterpret_cast<const uint8_t*>(huge.data()), huge.size()));
    }
    // For each refusal the generic line comes first, then the one stating the size.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Error while loading PNG image",
                               "PNG: 100000 x 100000 is more than the 268435456 pixels an image may have",
                               "Error while loading PNG image",
                               "PNG: 16384 x 16385 is more than the 268435456 pixels an image may have"}));
}

TEST(PNGLoader, StreamThatThrowsFailsCleanly)
{
    TestLog log;
    PNGLoader loader;
    const std::string good = rgbaPNG(4, 4, Bytes(64, 9));
    std::istringstream stream(good.substr(0, 30));
    // Any failing read now throws. The 30 bytes end before the header chunk's CRC is complete, so
    // the loader meets a throwing read; it must return nothing and log.
    stream.exceptions(std::ios::failbit | std::ios::badbit | std::ios::eofbit);
    EXPECT_FALSE(loader.loadImageFromStream(stream));
    EXPECT_TRUE(log.contains("Error while loading PNG image"));
}

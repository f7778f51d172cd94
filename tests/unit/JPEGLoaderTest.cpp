// JPEG decoding: grey and colour layouts, row order, files that end early or
// are damaged, and memory blocks, against fixtures written with libjpeg.
#include "rend/ImageEncoder.h"
#include "rend/JPEGLoader.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ImageEncoder;

namespace {

using Bytes = std::vector<uint8_t>;

// Top half one colour, bottom half another, in file order.
Bytes twoBands(int width, int height, const Bytes& top, const Bytes& bottom)
{
    Bytes rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows.insert(rows.end(), (y < height / 2 ? top : bottom).begin(), (y < height / 2 ? top : bottom).end());
    return rows;
}

// Every pixel of the row within tolerance of the colour (JPEG is lossy).
void expectRow(const Image& image, int row, const Bytes& colour)
{
    for (int x = 0; x < image.width; ++x)
        for (int c = 0; c < image.components; ++c)
            ASSERT_NEAR(image.pixel(x, row)[c], colour[c], 4) << "row " << row << " x " << x << " channel " << c;
}

Bytes noise(size_t count)
{
    Bytes bytes(count);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return bytes;
}

std::optional<Image> fromMemory(JPEGLoader& loader, const std::string& bytes, const std::string& name = "<memory>")
{
    // An exactly sized copy: reading past it would show under ASan.
    auto block = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return loader.loadImageFromMemory(block.get(), bytes.size(), name);
}

}

TEST(JPEGLoader, GreyGivesRed8AndColourGivesRgb888BottomRowFirst)
{
    TestLog log;
    TempDir dir;
    JPEGLoader loader;
    struct Case {
        const char* name;
        int components;
        bool progressive;
        Bytes top, bottom;
        int format;
    };
    const Case cases[] = {
        {"grey", 1, false, {250}, {10}, 0},
        {"colour", 3, false, {250, 10, 10}, {10, 10, 250}, 2},
        {"colour progressive", 3, true, {10, 250, 10}, {250, 250, 10}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rows = twoBands(24, 32, c.top, c.bottom);
        writeFile(dir / "bands.jpg", encodeJPEG(24, 32, c.components, rows.data(), 100, c.progressive));
        std::optional<Image> image = loader.loadImage((dir / "bands.jpg").string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 24);
        EXPECT_EQ(image->height, 32);
        EXPECT_EQ(image->components, c.components);
        EXPECT_EQ(image->format, c.format);
        // Block row 0 is the file's last row. Rows next to the band edge are
        // blurred by chroma subsampling, so look a few rows away from it.
        expectRow(*image, 0, c.bottom);
        expectRow(*image, 7, c.bottom);
        expectRow(*image, 24, c.top);
        expectRow(*image, 31, c.top);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(JPEGLoader, FileAndMemoryDecodeAlikeAcrossManyBlocks)
{
    TestLog log;
    TempDir dir;
    JPEGLoader loader;
    const Bytes rows = noise(128 * 96 * 3);
    const std::string bytes = encodeJPEG(128, 96, 3, rows.data(), 95);
    ASSERT_GT(bytes.size(), 8 * JPEGLoader::BLOCK_SIZE);
    writeFile(dir / "noise.jpeg", bytes);
    std::optional<Image> file = loader.loadImage((dir / "noise.jpeg").string());
    std::optional<Image> memory = fromMemory(loader, bytes);
    ASSERT_TRUE(file && memory);
    EXPECT_EQ(Bytes(file->pixels.get(), file->pixels.get() + file->byteCount()),
              Bytes(memory->pixels.get(), memory->pixels.get() + memory->byteCount()));
    EXPECT_TRUE(log.lines().empty());
}

TEST(JPEGLoader, MissingFileFailsSilently)
{
    TestLog log;
    TempDir dir;
    JPEGLoader loader;
    EXPECT_FALSE(loader.loadImage((dir / "absent.jpg").string()));
    EXPECT_TRUE(log.lines().empty());
}

TEST(JPEGLoader, UnusableDataFailsWithTheFileNamed)
{
    const Bytes grey(16 * 16, 128);
    const std::string good = encodeJPEG(16, 16, 1, grey.data(), 90);
    const Bytes cmykRows(16 * 16 * 4, 60);
    std::string notJPEG = good;
    notJPEG[0] = 'X';
    std::string twelveBit = good;
    // The frame header's precision byte follows its marker and length.
    const size_t frame = good.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    twelveBit[frame + 4] = 12;
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", ""},
        {"start marker only", good.substr(0, 2)},
        {"cut inside the headers", good.substr(0, 40)},
        {"not a JPEG", notJPEG},
        {"unsupported precision", twelveBit},
        {"CMYK cannot become RGB", encodeJPEG(16, 16, 4, cmykRows.data(), 90)},
        {"text", "this is not an image at all"},
    };
    TempDir dir;
    JPEGLoader loader;
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(std::string(what) == "CMYK cannot become RGB" && bytes.empty());
        TestLog log;
        const std::string name = (dir / "bad.jpg").string();
        writeFile(name, bytes);
        EXPECT_FALSE(loader.loadImage(name));
        EXPECT_FALSE(fromMemory(loader, bytes, "block"));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Error while loading JPEG image " + name,
                                                         "Error while loading JPEG image block"}));
    }
}

TEST(JPEGLoader, FileEndingInsideTheImageDataKeepsWhatWasDecoded)
{
    TestLog log;
    JPEGLoader loader;
    // Flat grey on top, noise below: the image data is mostly the noise.
    Bytes rows(64 * 64, 200);
    const Bytes bottom = noise(64 * 32);
    std::copy(bottom.begin(), bottom.end(), rows.begin() + 64 * 32);
    const std::string good = encodeJPEG(64, 64, 1, rows.data(), 100);
    // Without its last third the decoder meets the supplied end marker early:
    // the top rows are there, the size is the file's, nothing fails.
    std::optional<Image> image = fromMemory(loader, good.substr(0, good.size() * 2 / 3));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);
    expectRow(*image, 63, {200});
    expectRow(*image, 40, {200});
    EXPECT_TRUE(log.lines().empty());
}

TEST(JPEGLoader, CorruptedImageDataNeverCrashes)
{
    TestLog log;
    JPEGLoader loader;
    const Bytes rows = noise(48 * 48 * 3);
    const std::string good = encodeJPEG(48, 48, 3, rows.data(), 90);
    // Damage the entropy-coded data at many places; each decode either
    // succeeds with the file's size or fails with the message.
    for (size_t at = good.size() / 3; at + 2 < good.size(); at += 97) {
        std::string bad = good;
        bad[at] = char(0xFF);
        bad[at + 1] = char(bad[at + 1] ^ 0xA5);
        std::optional<Image> image = fromMemory(loader, bad, "damaged");
        if (image) {
            EXPECT_EQ(image->width, 48);
            EXPECT_EQ(image->height, 48);
        }
    }
    for (const std::string& line : log.lines())
        EXPECT_EQ(line, "Error while loading JPEG image damaged");
}

TEST(JPEGLoader, HugeDeclaredSizeIsRefusedBeforeAllocating)
{
    TestLog log;
    JPEGLoader loader;
    const Bytes grey(8 * 8, 1);
    std::string huge = encodeJPEG(8, 8, 1, grey.data(), 90);
    const size_t frame = huge.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Height and width follow the precision byte, big-endian.
    huge[frame + 5] = char(0xEA);
    huge[frame + 6] = char(0x60);
    huge[frame + 7] = char(0xEA);
    huge[frame + 8] = char(0x60);
    EXPECT_FALSE(fromMemory(loader, huge, "huge"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Error while loading JPEG image huge",
                               "JPEG: 60000 x 60000 is more than the 268435456 pixels an image may have"}));
}

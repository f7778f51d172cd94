// The mesh preview tool run as a program on a display: one thumbnail per bin,
// each framed by its own bounds and numbered, read back from the PNG it writes.
#include "rend/ImageEncoder.h"
#include "rend/MeshWriter.h"
#include "rend/PNGLoader.h"

#include "TestLog.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {
using ToolRun = CommandRun;

// Runs the built meshsheet tool as a separate process, with stderr joined to the output, on a
// two-cube mesh that the fixture writes as a compressed file before each test. The PNG the tool
// writes is loaded back and inspected cell by cell. coverage finds the bounding box of drawn
// pixels that are not label pixels, and hasLabel looks for the exact label colour in a cell's
// top-left 16x16 corner. The tests check that each bin fills about half of its cell whatever its
// size, that --bins selects bins, that bad input exits with status 1 or 2 and a telling message,
// and that a texture colours the drawing.
ToolRun sheet(const std::string& arguments)
{
    // A sanitized tool checks memory but not leaks: the GL driver is unloaded
    // before it exits, and its process-lifetime allocations can no longer be
    // told from ours.
    std::string command =
        "LSAN_OPTIONS=detect_leaks=0 " + std::string(NOCTURNE_BINARY_DIR) + "/tools/meshsheet " + arguments + " 2>&1";
    // The result carries the exit status and the combined output, which the tests search for
    // messages.
    return runCommand(command);
}

// A unit cube (bin 0) and a cube a hundred times smaller far away (bin 1),
// each wound counter-clockwise seen from outside.
MeshWriter twoCubes()
{
    MeshWriter writer;
    writer.attributeMask = 0x0B; // position, normal, texture coordinate
    writer.indexSize = 2;
    // The second cube is 0.01 across and centred at (50, 50, 50), so only framing each bin by its
    // own bounds makes it visible.
    const float size[2] = {1.0f, 0.01f};
    const float offset[2] = {0.0f, 50.0f};
    for (int cube = 0; cube < 2; ++cube) {
        // firstIndex and lowestVertex are taken before the cube's faces are added; indexCount and
        // highestVertex are taken after.
        IndexBin bin;
        bin.firstIndex = static_cast<uint32_t>(writer.indices.size());
        bin.lowestVertex = writer.vertexCount;
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = -1; sign <= 1; sign += 2) {
                // a and b are the two axes spanning the face, and swapping them on the negative
                // side reverses the corner order, so both faces wind counter-clockwise from
                // outside. For axis 0 that gives a=1, b=2 at sign +1 and a=2, b=1 at sign -1.
                int a = (axis + 1) % 3, b = (axis + 2) % 3;
                if (sign < 0)
                    std::swap(a, b);
                uint32_t base = writer.vertexCount;
                const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                for (const auto& corner : corners) {
                    float p[3], n[3] = {0, 0, 0};
                    p[axis] = static_cast<float>(sign);
                    p[a] = corner[0];
                    p[b] = corner[1];
                    n[axis] = static_cast<float>(sign);
                    for (int k = 0; k < 3; ++k)
                        writer.positions.push_back(p[k] * size[cube] * 0.5f + offset[cube]);
                    writer.normals.insert(writer.normals.end(), {n[0], n[1], n[2]});
                    writer.texCoords.insert(writer.texCoords.end(), {corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f});
                    ++writer.vertexCount;
                }
                // Two triangles per face, so each cube has 24 vertices and 36 indices.
                writer.indices.insert(writer.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        bin.indexCount = static_cast<uint32_t>(writer.indices.size()) - bin.firstIndex;
        bin.highestVertex = writer.vertexCount - 1;
        writer.bins.push_back(bin);
    }
    return writer;
}

// The share of a cell's width and height that its drawing covers.
void coverage(const Image& image, int left, int top, int cell, float& wide, float& tall)
{
    // The minimums start past the cell and the maximums at -1, so a cell with nothing drawn leaves
    // x1 below 0.
    int x0 = cell, x1 = -1, y0 = cell, y1 = -1;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
            // Rows are stored bottom first; top counts from the picture's top.
            const uint8_t* p = image.pixel(left + x, image.height - 1 - (top + y));
            // Red or green above 60 counts as drawing. Bright red with low blue counts as label
            // and is skipped, as are the first three rows and columns.
            bool drawn = p[0] > 60 || p[1] > 60;
            bool label = p[0] > 200 && p[2] < 150;
            if (drawn && !label && x > 2 && y > 2) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    // For example, drawing from x=30 to x=77 in a 96-pixel cell gives 48/96 = 0.5.
    wide = x1 < 0 ? 0.0f : static_cast<float>(x1 - x0 + 1) / static_cast<float>(cell);
    tall = y1 < 0 ? 0.0f : static_cast<float>(y1 - y0 + 1) / static_cast<float>(cell);
}

bool hasLabel(const Image& image, int left, int top)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = image.pixel(left + x, image.height - 1 - (top + y));
            // The exact label colour 255, 230, 120 must appear somewhere in the cell's top-left
            // 16x16 pixels.
            if (p[0] == 255 && p[1] == 230 && p[2] == 120)
                return true;
        }
    return false;
}

class MeshSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool comes from the build tree, so this test needs meshsheet to have been built
        // first.
        ASSERT_TRUE(std::filesystem::exists(std::string(NOCTURNE_BINARY_DIR) + "/tools/meshsheet")) << "build meshsheet";
        MeshWriter writer = twoCubes();
        ASSERT_TRUE(writer.writeFile(mesh)) << writer.error;
    }
    TempDir folder;
    // Members are initialised in declaration order, so folder exists before these paths are built
    // from it.
    std::string mesh = (folder / "cubes.rmzh").string();
    std::string picture = (folder / "sheet.png").string();
};
}

TEST_F(MeshSheetTest, EachBinFillsItsOwnNumberedCell)
{
    // Three columns of 96 but only two bins, so the sheet is 288x96 and its third cell stays
    // empty.
    ToolRun run = sheet(mesh + " " + picture + " --cell 96 --columns 3");
    ASSERT_EQ(run.status, 0) << run.output;
    PNGLoader loader;
    std::optional<Image> image = loader.loadImage(picture);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3 * 96);
    EXPECT_EQ(image->height, 96);
    for (int cell = 0; cell < 2; ++cell) {
        SCOPED_TRACE("bin " + std::to_string(cell));
        float wide, tall;
        coverage(*image, cell * 96, 0, 96, wide, tall);
        // A cube seen from above and aside fills about half its framed cell,
        // whether it is one unit across or a hundredth of that.
        EXPECT_GT(wide, 0.4f);
        EXPECT_GT(tall, 0.4f);
        // The upper bound catches a drawing stretched across the whole cell.
        EXPECT_LT(wide, 0.95f);
        EXPECT_TRUE(hasLabel(*image, cell * 96, 0));
    }
    float wide, tall;
    coverage(*image, 2 * 96, 0, 96, wide, tall);
    // An empty cell leaves x1 at -1, so wide is exactly 0.
    EXPECT_EQ(wide, 0.0f) << "the third cell has no bin";
}

TEST_F(MeshSheetTest, ChosenBinsOnlyAndClearFailures)
{
    // Choosing one bin gives a sheet of a single 64-pixel cell.
    ToolRun one = sheet(mesh + " " + picture + " --cell 64 --bins 1");
    ASSERT_EQ(one.status, 0) << one.output;
    PNGLoader loader;
    std::optional<Image> image = loader.loadImage(picture);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);

    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    // Status 1 covers files that cannot be read or written and a bin the mesh lacks; status 2
    // covers malformed arguments and missing ones. A mesh file passed as the texture is not a
    // picture.
    const Case cases[] = {
        {(folder / "none.rmsh").string() + " " + picture, 1, "cannot open"},
        {mesh + " " + picture + " --bins 2", 1, "has no bin 2"},
        {mesh + " " + picture + " --bins 3-1", 2, "--bins 3-1"},
        {mesh + " " + picture + " --cell 4", 2, "out of range"},
        {mesh, 2, "usage"},
        {mesh + " " + (folder / "missing/sheet.png").string(), 1, "cannot write"},
        {mesh + " " + picture + " --texture " + mesh, 1, "no PNG or JPEG picture"},
    };
    for (const Case& c : cases) {
        ToolRun run = sheet(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

TEST_F(MeshSheetTest, ATextureColoursTheBins)
{
    // An 8x8 flat red texture, distinct from the grey-to-white shading an untextured cube would
    // show.
    ImageEncoder::PNGDescription red;
    red.width = red.height = 8;
    red.colorType = ImageEncoder::PNG_RGB;
    for (int i = 0; i < 64; ++i)
        red.rows.insert(red.rows.end(), {200, 20, 20});
    std::string texture = (folder / "red.png").string();
    writeFile(texture, ImageEncoder::encodePNG(red));
    ToolRun run = sheet(mesh + " " + picture + " --cell 64 --bins 0 --texture " + texture);
    ASSERT_EQ(run.status, 0) << run.output;
    PNGLoader loader;
    std::optional<Image> image = loader.loadImage(picture);
    ASSERT_TRUE(image);
    // The centre of the single 64-pixel cell, where the cube is drawn.
    const uint8_t* middle = image->pixel(32, 32);
    EXPECT_GT(middle[0], 2 * middle[1]) << "the cube is red";
    EXPECT_GT(middle[0], 2 * middle[2]);
}

// The mesh inspector run as a program on files the writer made.
#include "rend/MeshWriter.h"

#include "core/GzipStream.h"
#include "TestLog.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {
using ToolRun = CommandRun;

// Standard output, and standard error when asked, of the inspector.
ToolRun inspect(const std::string& arguments, bool withErrors = false)
{
    // The tool's path is built the same way as the existence check in the fixture's SetUp, so a
    // missing build is caught there before any command runs.
    std::string tool = std::string(NOCTURNE_BINARY_DIR) + "/tools/meshinspect";
    // The arguments are pasted into the shell command without quoting. With withErrors, standard
    // error is merged into the captured output, so error messages can be found with output.find;
    // otherwise it is discarded and the output holds only what the tool prints on standard output.
    std::string command = tool + " " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null");
    return runCommand(command);
}

// The x values are -1.5, 4 and 0, the y values 0, 0.1 and -3, and the z values 2, 2 and 7. Their
// minima and maxima give the bounding box (-1.5, -3, 2) - (4, 0.1, 7) that both tests expect.
// Positions are filled even when the mask leaves them out; the JSON test expects no box for mask
// 0x08.
MeshWriter triangle(uint32_t mask)
{
    MeshWriter writer;
    writer.attributeMask = mask;
    writer.vertexCount = 3;
    writer.positions = {-1.5f, 0, 2, 4, 0.1f, 2, 0, -3, 7};
    writer.texCoords = {0, 0, 1, 0, 0, 1};
    writer.indexSize = 4;
    writer.indices = {0, 1, 2};
    // The JSON test reads these six values in order as first index, second, index count, lowest
    // vertex, highest vertex and primitive. The text output shows primitive 4 as "triangles".
    writer.bins = {IndexBin{0, 2, 3, 0, 2, 4}};
    return writer;
}

class MeshInspectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp stops the test body from running, so a missing tool shows up as
        // a single message rather than a run of failed searches.
        ASSERT_TRUE(std::filesystem::exists(std::string(NOCTURNE_BINARY_DIR) + "/tools/meshinspect"))
            << "build the meshinspect tool";
    }
    // Each test gets its own fixture, so every test writes into a fresh folder.
    TempDir folder;
};
}

TEST_F(MeshInspectTest, TextListsLayoutCountsBinsAndBounds)
{
    // The .rmzh name goes with the "(gzip)" the inspector must report below; the .rmsh files of
    // the JSON test report "compressed": false.
    std::string path = (folder / "tri.rmzh").string();
    MeshWriter writer = triangle(0x09);
    ASSERT_TRUE(writer.writeFile(path));
    ToolRun run = inspect(path);
    EXPECT_EQ(run.status, 0);
    // Each expected line is searched for with its newline, so it must end there: "stride: 20"
    // cannot match inside a longer number. TEXCOORD sits at offset 12 because three floats of 4
    // bytes come first, and 12 + 2 × 4 gives the stride of 20.
    for (const char* line : {"header: RMSH version 0x0101", "attribute mask: 0x09", "  POSITION  offset  0  3 x float",
                             "  TEXCOORD  offset 12  2 x float", "stride: 20", "vertices: 3", "indices: 3 of 4 bytes",
                             "bins: 1", "  0: first 0, count 3, vertices 0-2, triangles",
                             "bounding box: (-1.5, -3, 2) - (4, 0.1, 7)"})
        EXPECT_NE(run.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << run.output;
    EXPECT_NE(run.output.find("(gzip)"), std::string::npos);
}

TEST_F(MeshInspectTest, JsonHoldsTheSameFacts)
{
    std::string a = (folder / "a.rmsh").string();
    std::string b = (folder / "b.rmsh").string();
    MeshWriter first = triangle(0x09);
    MeshWriter second = triangle(0x08);
    ASSERT_TRUE(first.writeFile(a));
    ASSERT_TRUE(second.writeFile(b));
    // Both files are inspected in one run. Mask 0x09 appears as the decimal 9, and the TEXCOORD,
    // bin and box facts come from the first file. The null box can only come from the second file,
    // whose mask 0x08 has no positions.
    ToolRun run = inspect("--json " + a + " " + b);
    EXPECT_EQ(run.status, 0);
    // Two files give a single JSON array, not one object per file.
    EXPECT_EQ(run.output.front(), '[');
    for (const char* fact : {"\"stride\": 20", "\"attributeMask\": 9", "\"compressed\": false",
                             "{\"semantic\": \"TEXCOORD\", \"offset\": 12, \"components\": 2, \"type\": \"float\"}",
                             "\"indexSize\": 4", "\"indexCount\": 3",
                             "{\"firstIndex\": 0, \"second\": 2, \"indexCount\": 3, \"lowestVertex\": 0, "
                             "\"highestVertex\": 2, \"primitive\": 4}",
                             "\"boundingBox\": {\"min\": [-1.5, -3, 2], \"max\": [4, 0.1, 7]}",
                             // Without positions there is no box.
                             "\"boundingBox\": null"})
        EXPECT_NE(run.output.find(fact), std::string::npos) << fact << "\n" << run.output;
}

TEST_F(MeshInspectTest, FailuresAndUsage)
{
    std::string bad = (folder / "bad.rmsh").string();
    // The explicit length keeps the embedded zero bytes, which a plain C string would cut off. The
    // magic is right, but the version bytes differ from the 0x0101 of a good file.
    writeFile(bad, std::string("RMSH\x02\x01\0\0", 8));
    ToolRun broken = inspect(bad, true);
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("Invalid mesh header version"), std::string::npos) << broken.output;

    // A file that does not exist exits with the same status 1 as a broken header, but with a
    // different message.
    ToolRun missing = inspect((folder / "none.rmsh").string(), true);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;

    // Usage errors exit with 2, set apart from the 1 of files that cannot be read. An empty
    // argument list counts as a usage error, and so does an unknown option.
    ToolRun help = inspect("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: meshinspect"), std::string::npos);
    EXPECT_EQ(inspect("").status, 2);
    EXPECT_EQ(inspect("--frobnicate x").status, 2);
}

// Shader files and include expansion, against files the test writes.
#include "rend/ShaderLoader.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// Each test gets its own temporary folder and its own log capture. The loader looks up includes
// under folder/include/, which SetUp sets before any load.
class ShaderLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { loader.setIncludeDirectory((folder / "include/").string()); }

    // Writes the files below the include folder and loads "main.frag" there.
    Ref<Shader> loadWith(const std::map<std::string, std::string>& files)
    {
        // Parent folders are created per file so that names with a path, such as "sub/b.glsl", can
        // be written. Every file map must hold "main.frag", because that is the file loaded.
        std::filesystem::create_directories(folder / "include");
        for (const auto& [name, text] : files) {
            std::filesystem::create_directories((folder / "include" / name).parent_path());
            writeFile(folder / "include" / name, text);
        }
        return loader.load(mainFile(), StageFragment);
    }
    std::string mainFile() const { return (folder / "include" / "main.frag").string(); }
    std::string include(const std::string& name) const { return (folder / "include" / name).string(); }

    TempDir folder;
    TestLog log;
    ShaderLoader loader;
};

} // namespace

TEST_F(ShaderLoaderTest, AcceptsItsThreeExtensions)
{
    // Only the last extension counts, and it must match exactly: "a.VERT", "a.vert.bak", a bare
    // "vert" and an empty extension after the dot are all refused.
    for (const char* name : {"a.vert", "dir/b.frag", "c.geom"})
        EXPECT_TRUE(loader.accepts(name)) << name;
    for (const char* name : {"a.glsl", "a.VERT", "vert", "a.vert.bak", "a."})
        EXPECT_FALSE(loader.accepts(name)) << name;
}

TEST_F(ShaderLoaderTest, ExpandsNestedIncludesInPlace)
{
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        const char* expanded;
    } cases[] = {
        {"no include", {{"main.frag", "void main() {}\n"}}, "void main() {}\n"},
        {"nested, text after > kept",
         {{"main.frag", "head\n#include <a.glsl> // after a\ntail\n"},
          {"a.glsl", "A1\n#include <sub/b.glsl>!\nA2"},
          {"sub/b.glsl", "B"}},
         "head\nA1\nB!\nA2 // after a\ntail\n"},
        {"the same file twice is no cycle",
         {{"main.frag", "#include <x.glsl>+#include <y.glsl>"}, {"x.glsl", "#include <y.glsl>"}, {"y.glsl", "y"}},
         "y+y"},
        {"a directive inside an include's line", {{"main.frag", "[#include <a>]"}, {"a", "<#include <b>>"}, {"b", "b"}},
         "[<b>]"},
        {"only the exact directive counts",
         {{"main.frag", "#include \"x\"\n# include <x>\n#include<x>\n"}},
         "#include \"x\"\n# include <x>\n#include<x>\n"},
    };
    for (const auto& c : cases) {
        Ref<Shader> shader = loadWith(c.files);
        ASSERT_TRUE(shader) << c.what << "\n" << log.text();
        EXPECT_EQ(shader->source(), c.expanded) << c.what;
        EXPECT_EQ(shader->name(), mainFile());
        EXPECT_EQ(shader->stage(), StageFragment);
        // Loading gives the expanded source only; the shader is not yet compiled.
        EXPECT_FALSE(shader->isCompiled());
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(ShaderLoaderTest, MissingOrEmptyShaderFiles)
{
    const std::string missing = (folder / "nothing.vert").string();
    // A missing file, an empty file and a folder all return no shader and log the same message.
    // Each logged line ends in a space after the quoted path.
    EXPECT_FALSE(loader.load(missing, StageVertex));
    writeFile(folder / "empty.vert", "");
    EXPECT_FALSE(loader.load((folder / "empty.vert").string(), StageVertex));
    EXPECT_FALSE(loader.load(folder.path().string(), StageVertex)); // a folder reads as nothing
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Unable to open shader '" + missing + "' ",
                               "Unable to open shader '" + (folder / "empty.vert").string() + "' ",
                               "Unable to open shader '" + folder.path().string() + "' ",
                           }));
}

TEST_F(ShaderLoaderTest, BadIncludesEndWithTheIncludeMessage)
{
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        const char* reported; // nullptr: not checked
    } cases[] = {
        {"missing", {{"main.frag", "x\n#include <gone.glsl>\n"}}, "gone.glsl"},
        {"empty", {{"main.frag", "#include <a.glsl>"}, {"a.glsl", "#include <blank.glsl>"}, {"blank.glsl", ""}},
         "blank.glsl"},
        {"no closing >", {{"main.frag", "#include <a.glsl\nvoid main() {}\n"}}, "a.glsl"},
        {"no closing > at the end", {{"main.frag", "#include <"}}, ""},
        {"includes itself", {{"main.frag", "#include <main.frag>"}}, "main.frag"},
        {"cycle through others",
         {{"main.frag", "#include <a.glsl>"}, {"a.glsl", "#include <b.glsl>"}, {"b.glsl", "#include <a.glsl>"}},
         "a.glsl"},
        {"cycle spelt by different paths",
         {{"main.frag", "#include <a.glsl>"}, {"a.glsl", "#include <./a.glsl>"}},
         // The spellings grow by "./" each round until the include limit stops them.
         nullptr},
    };
    for (const auto& c : cases) {
        TestLog caseLog;
        // Files from the previous case are removed so they cannot satisfy this case's includes.
        // The case's own TestLog sees exactly one line, however deep the failure is.
        std::filesystem::remove_all(folder / "include");
        EXPECT_FALSE(loadWith(c.files)) << c.what;
        const std::vector<std::string> lines = caseLog.lines();
        ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << caseLog.text();
        const std::string prefix = mainFile() + " : Unable to open shader include '";
        // rfind from position 0 tests only whether the line starts with the prefix: the message
        // always names the main file, whatever the depth.
        EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
        if (c.reported) {
            EXPECT_EQ(lines[0], prefix + include(c.reported) + "' ") << c.what;
        }
    }
}

TEST_F(ShaderLoaderTest, RunawayExpansionStops)
{
    // Each level includes the next one twice: 2^12 includes in all.
    std::map<std::string, std::string> files = {{"main.frag", "#include <l0>"}};
    for (int level = 0; level < 12; ++level) {
        const std::string next = "l" + std::to_string(level + 1);
        files["l" + std::to_string(level)] = "#include <" + next + ">#include <" + next + ">";
    }
    files["l12"] = "x";
    EXPECT_FALSE(loadWith(files));
    EXPECT_EQ(log.lines().size(), 1u);

    // The size limit holds as well.
    files = {{"main.frag", "#include <big>#include <big>"}, {"big", std::string(ShaderLoader::MAX_SOURCE_SIZE / 2 + 1, 'b')}};
    TestLog sizeLog;
    EXPECT_FALSE(loadWith(files));
    EXPECT_EQ(sizeLog.lines(), std::vector<std::string>{mainFile() + " : Unable to open shader include '" +
                                                        include("big") + "' "});
}

TEST_F(ShaderLoaderTest, DumpsTheExpandedSource)
{
    std::filesystem::create_directories(folder / "dump");
    // With dumping on, the expanded source is written into the dump folder under the main file's
    // name.
    loader.setDump(true, (folder / "dump/").string());
    Ref<Shader> shader = loadWith({{"main.frag", "#include <a>;"}, {"a", "A"}});
    ASSERT_TRUE(shader);
    EXPECT_EQ(readLines(folder / "dump" / "main.frag"), std::vector<std::string>{"A;"});

    // A dump folder that does not exist costs nothing but the dump.
    loader.setDump(true, (folder / "absent/").string());
    EXPECT_TRUE(loader.load(mainFile(), StageFragment));
    EXPECT_EQ(log.text(), "");
}

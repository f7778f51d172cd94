// The committed mesh and textures are exactly what their tools make: running
// the tools again into a fresh folder gives the same files, byte for byte.
#include "TestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;

// Committed files are read from the source tree's data folder, while the tools are run from the
// build tree, so each test checks the committed copies against output the current tools produce.
const fs::path SOURCE_DATA = fs::path(NOCTURNE_SOURCE_DIR) / "data";
const fs::path TOOLS = fs::path(NOCTURNE_BINARY_DIR) / "tools";

std::string contents(const fs::path& file)
{
    // Binary mode keeps the bytes exactly as stored; a file that cannot be opened reads as an
    // empty string.
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

int run(const std::string& command)
{
    // The command runs through the shell with standard error folded into standard output, so a
    // tool's messages appear in the test log; a tool killed by a signal gives -1, which fails the
    // check against 0.
    int status = std::system((command + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every regular file below a folder, by its path relative to it.
std::set<std::string> filesBelow(const fs::path& folder)
{
    std::set<std::string> files;
    // The set sorts the relative paths, so two listings compare equal whatever order the directory
    // walk visits them in.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}
}

TEST(GeneratedContent, MeshOrnIsWhatMakeornWrites)
{
    TempDir folder;
    fs::path made = folder / "orn.rmzh";
    ASSERT_EQ(run((TOOLS / "makeorn").string() + " " + made.string()), 0);
    std::string committed = contents(SOURCE_DATA / "models/orn.rmzh");
    // A missing committed file reads as empty, so without this check it would count as a match for
    // a tool that writes nothing.
    ASSERT_FALSE(committed.empty());
    // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing both binary files in
    // full.
    EXPECT_TRUE(contents(made) == committed) << "run scripts/make-content.sh and commit data/models/orn.rmzh";
}

TEST(GeneratedContent, TexturesAreWhatMaketexturesWrites)
{
    TempDir folder;
    ASSERT_EQ(run((TOOLS / "maketextures").string() + " " + folder.path().string()), 0);
    std::set<std::string> made = filesBelow(folder.path());
    // Equal sets catch stale files left in data/textures as well as new files the tool writes; the
    // loop below then compares each file's bytes.
    EXPECT_EQ(made, filesBelow(SOURCE_DATA / "textures")) << "data/textures holds exactly the tool's files";
    for (const std::string& file : made)
        EXPECT_TRUE(contents(folder / file) == contents(SOURCE_DATA / "textures" / file))
            << file << " differs: run scripts/make-content.sh and commit it";
}

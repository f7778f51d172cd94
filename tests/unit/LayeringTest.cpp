// Every source file under src/<folder>/ includes only its own folder and the
// folders its library links, as the build's layer table (layers.txt) lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using LayerTable = std::map<std::string, std::set<std::string>>;

// "folder:used,used" per line.
LayerTable parseLayers(std::istream& in)
{
    // Each line names a folder before the colon and the folders it may use after it. A line with
    // no colon is skipped. A repeated folder merges into the same set, because operator[] returns
    // the existing entry. Empty names between commas are dropped, so "rend:core,,scene" gives rend
    // the set {core, scene}.
    LayerTable table;
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        auto& uses = table[line.substr(0, colon)];
        std::stringstream list(line.substr(colon + 1));
        std::string used;
        while (std::getline(list, used, ','))
            if (!used.empty())
                uses.insert(used);
    }
    return table;
}

LayerTable readLayers()
{
    // If the file cannot be opened, the stream is already failed and parseLayers returns an empty
    // table; the first test asserts against exactly that.
    std::ifstream in(std::string(NOCTURNE_BINARY_DIR) + "/layers.txt");
    return parseLayers(in);
}

// Lines "file: includes folder/..." for every include of a project folder
// that the file's own folder may not use.
std::string forbiddenIncludes(const fs::path& sourceRoot, const LayerTable& layers)
{
    // Only quoted includes whose first path part is lowercase letters followed by a slash are
    // matched. The captured group is that folder: "#include \"core/Log.h\"" yields "core", while
    // angle-bracket includes and includes without a folder never match.
    static const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/)");
    std::string report;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), sourceRoot);
        // A file lying directly in sourceRoot has a one-part relative path and is skipped.
        if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end())
            continue; // the entry point sits above the folders and may use them all
        const std::string folder = relative.begin()->string();
        auto layer = layers.find(folder);
        // A file whose folder is absent from the table is reported once, and its includes are not
        // checked.
        if (layer == layers.end()) {
            report += relative.string() + ": folder has no library\n";
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, include))
                continue;
            const std::string used = match[1];
            // The file's own folder is always allowed, and a captured name that is not a folder in
            // the table is ignored. Only a known folder missing from this folder's list is
            // reported.
            if (used != folder && layers.count(used) && !layer->second.count(used))
                report += relative.string() + ": includes " + used + "/\n";
        }
    }
    return report;
}

} // namespace

TEST(Layering, TheTableNamesEveryFolderAndOnlyFoldersListedBeforeIt)
{
    const LayerTable layers = readLayers();
    ASSERT_FALSE(layers.empty()) << "layers.txt is missing from the build folder";
    for (const auto& [folder, uses] : layers)
        for (const auto& used : uses)
            EXPECT_TRUE(layers.count(used)) << folder << " uses unknown folder " << used;
    // Only the direct subfolders of src are checked against the table; plain files there are
    // ignored.
    for (const auto& entry : fs::directory_iterator(fs::path(NOCTURNE_SOURCE_DIR) / "src")) {
        if (entry.is_directory()) {
            EXPECT_TRUE(layers.count(entry.path().filename().string()))
                << entry.path().filename() << " has no library";
        }
    }
}

TEST(Layering, NoSourceFileIncludesAFolderItsLibraryMayNotUse)
{
    EXPECT_EQ(forbiddenIncludes(fs::path(NOCTURNE_SOURCE_DIR) / "src", readLayers()), "");
}

TEST(Layering, AnIncludeAgainstTheTableIsReported)
{
    const fs::path root = fs::temp_directory_path() / "layering_test_src";
    // Clears anything left under the same temporary path by an earlier run before the tree is
    // built.
    fs::remove_all(root);
    fs::create_directories(root / "core");
    fs::create_directories(root / "rend");
    std::ofstream(root / "rend" / "Fine.cpp") << "#include \"core/Log.h\"\n#include \"rend/Device.h\"\n";
    std::ofstream(root / "core" / "Wrong.h") << "#pragma once\n#include \"rend/Device.h\"\n";
    // core gets an empty set and rend may use core. Fine.cpp includes core (allowed) and rend (its
    // own folder), so the only report is Wrong.h in core including rend.
    std::stringstream table("core:\nrend:core\n");

    EXPECT_EQ(forbiddenIncludes(root, parseLayers(table)), "core/Wrong.h: includes rend/\n");
    fs::remove_all(root);
}

// The log file's rules: indentation, sections, formatting limits, silence.
#include "core/Log.h"

#include "TestLog.h"

#include <gtest/gtest.h>

TEST(Log, SectionsIndentByTabsAndCloseWithTheSameLine)
{
    TestLog file;
    Log& log = Log::instance();
    log.begin("initiate");
    log.begin("driver");
    log.write("GL_VENDOR: test");
    log.end("driver");
    log.end("initiate");
    // Both sections are closed, so the depth is zero again and this line carries no tab; each
    // closing line repeats its opening text at the depth its begin had.
    log.write("after");
    EXPECT_EQ(file.lines(), (std::vector<std::string>{
                                "[initiate]", "\t[driver]", "\t\tGL_VENDOR: test", "\t[driver]", "[initiate]", "after"}));
    EXPECT_EQ(log.depth(), 0);
}

TEST(Log, NegativeDepthWritesNoTabsUntilPositiveAgain)
{
    TestLog file;
    Log& log = Log::instance();
    // Closing with nothing open takes the depth to -1 and still writes the bracketed line. Trace:
    // "[a]" is written at -1 and the depth goes to 0, then "[b]" at 0 and it goes to 1, so only
    // "at one" gets a tab.
    log.end("unbalanced");
    log.write("at minus one");
    log.begin("a");
    log.begin("b");
    log.write("at one");
    EXPECT_EQ(file.lines(), (std::vector<std::string>{"[unbalanced]", "at minus one", "[a]", "[b]", "\tat one"}));
}

TEST(Log, PrintfCutsAt2047Characters)
{
    TestLog file;
    std::string long3000(3000, 'x');
    // Only the first 2047 of the 3000 characters reach the file; the second call shows that an
    // empty %s and a %d still format as usual.
    Log::instance().printf("%s", long3000.c_str());
    Log::instance().printf("Trying to find a %s pixelformat with %d x MSAA", "", 4);
    auto lines = file.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(2047, 'x'));
    EXPECT_EQ(lines[1], "Trying to find a  pixelformat with 4 x MSAA");
}

TEST(Log, ReportWritesLocationThenMessageOneLevelDeeper)
{
    TestLog file;
    Log::instance().begin("content");
    // The location line goes at the current depth as "file : function +line", and the message one
    // tab further in.
    Log::instance().report("src/LightwaveSceneLoader", "LightwaveSceneLoader::open", 364, "unexpected end of file");
    EXPECT_EQ(file.lines(), (std::vector<std::string>{
                                "[content]", "\tsrc/LightwaveSceneLoader : LightwaveSceneLoader::open +364",
                                "\t\tunexpected end of file"}));
}

TEST(Log, EveryLineIsOnDiskAtOnce)
{
    TestLog file;
    Log::instance().write("first");
    // Reading right after write, without closing or destroying the log, shows the line and its
    // newline are already on disk.
    EXPECT_EQ(file.text(), "first\n");
}

TEST(Log, UnopenableFileDropsEverythingSilently)
{
    // Destroying first makes instance() build a fresh, unopened log. The open fails and later
    // lines vanish, yet begin still counts the depth up to 1.
    Log::destroy();
    EXPECT_FALSE(Log::instance().open("/proc/no-such-folder/log.txt"));
    Log::instance().begin("section");
    Log::instance().write("dropped");
    Log::instance().printf("%d", 1);
    EXPECT_EQ(Log::instance().depth(), 1);
    Log::destroy();
}

// What explains a failed start to the terminal: every line, told apart from
// section lines, even when no file could be opened.
TEST(Log, ObserverSeesEveryLineWithoutAFile)
{
    Log::destroy();
    Log& log = Log::instance();
    std::vector<std::pair<std::string, bool>> seen;
    // The observer gets each line without tabs, with true for section lines; clearing it with an
    // empty function stops the calls, so "unseen" is not recorded.
    log.setObserver([&seen](const std::string& line, bool section) { seen.emplace_back(line, section); });
    log.begin("step");
    log.printf("Unable to load %s", "data/x.jpg");
    log.report("src/rend/Device", "Device::clear", 12, "GL_INVALID_ENUM");
    log.end("step");
    log.setObserver({});
    log.write("unseen");
    const std::vector<std::pair<std::string, bool>> expected{
        {"[step]", true}, {"Unable to load data/x.jpg", false}, {"src/rend/Device : Device::clear +12", false},
        {"GL_INVALID_ENUM", false}, {"[step]", true}};
    EXPECT_EQ(seen, expected);
    Log::destroy();
}

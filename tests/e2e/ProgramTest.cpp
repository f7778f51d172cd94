// The nocturne program as a user starts it: a real process on the X display,
// driven by a real X client (xdotool), judged by its exit code and log.txt.
#include "Process.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {
pid_t start(const Launch& launch)
{
    Launch withProgram = launch;
    withProgram.program = nocturneProgram();
    return startProcess(withProgram);
}

// Sends an Escape press and release to the program's window once it exists.
// The events go to that window alone, so programs of tests that run side by
// side never take each other's keys.
bool pressEscapeOnWindowOf(pid_t pid)
{
    std::string window = windowOfProcess(pid);
    if (window.empty())
        return false;
    return std::system(("xdotool key --window " + window + " Escape").c_str()) == 0;
}

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}

TEST(Program, EscapeFromARealKeyboardEndsARunThatReportedTheDriver)
{
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    pid_t pid = start({"", {"--batch"}, folder.path(), {}, folder / "output.txt"});
    ASSERT_TRUE(pressEscapeOnWindowOf(pid));
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0) << readLines(folder / "output.txt").size();

    auto lines = readLines(folder / "log.txt");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(has(lines, "Create OpenGL context for version 4.2"));
    auto renderer = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("\tGL_RENDERER: ", 0) == 0;
    });
    ASSERT_NE(renderer, lines.end());
    EXPECT_GT(renderer->size(), std::string("\tGL_RENDERER: ").size());
    EXPECT_TRUE(has(lines, "\tGLEW_VERSION_4_2"));
    EXPECT_TRUE(has(lines, "[glx]"));
    EXPECT_TRUE(has(lines, "Post QUIT message"));
    EXPECT_EQ(lines.back(), "Application has quit");
}

TEST(Program, DriverWithoutTheVersionStopsByItselfWithExitCodeZero)
{
    TempDir folder;
    pid_t pid = start({"", {"--batch"}, folder.path(), {{"MESA_GL_VERSION_OVERRIDE", "3.3"}}, folder / "output.txt"});
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);
    auto lines = readLines(folder / "log.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(has(lines, "createGLContext failed"));
    EXPECT_EQ(lines.back(), "createWindow failed");
    EXPECT_FALSE(has(lines, "Application has quit"));
}

// GLEW here only knows GLX: on an EGL context its initialisation fails.
TEST(Program, FailedGLEWInitialisationIsReportedAndLeavesNoWindow)
{
    TempDir folder;
    pid_t pid = start({"", {"--batch"}, folder.path(), {{"SDL_VIDEO_X11_FORCE_EGL", "1"}}, folder / "output.txt"});
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);
    auto lines = readLines(folder / "log.txt");
    auto failure = std::find(lines.begin(), lines.end(), "Unable to initiate GLEW");
    ASSERT_NE(failure, lines.end());
    ASSERT_GE(lines.end() - failure, 4);
    EXPECT_EQ(*(failure + 1), "Unknown error");
    EXPECT_EQ(*(failure + 2), "Warning box \"Brimwick\": Unable to initiate GLEW");
    EXPECT_EQ(*(failure + 3), "Got DESTROY message");
    EXPECT_FALSE(has(lines, "Application has quit"));
}

// Not even root can create a file in /proc, and there is no content there:
// the program fails to load, silently, and still ends cleanly by itself.
TEST(Program, RunsWithoutALogWhereNoFileCanBeWritten)
{
    TempDir scratch;
    pid_t pid = start({"", {"--batch"}, "/proc", {}, scratch / "output.txt"});
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);
    EXPECT_FALSE(std::filesystem::exists("/proc/log.txt"));
}

TEST(Program, HelpListsTheOptionsAndUnknownOptionsAreRefused)
{
    TempDir folder;
    EXPECT_EQ(waitForExit(start({"", {"--help"}, folder.path(), {}, folder / "help.txt"}), std::chrono::seconds(30)), 0);
    auto help = readLines(folder / "help.txt");
    EXPECT_TRUE(std::any_of(help.begin(), help.end(), [](const std::string& line) {
        return line.find("--batch") != std::string::npos;
    }));
    EXPECT_EQ(waitForExit(start({"", {"--no-such-option"}, folder.path(), {}, folder / "bad.txt"}), std::chrono::seconds(30)), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "log.txt"));
}

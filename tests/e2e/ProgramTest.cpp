// The nocturne program as a user starts it: a real process on the X display,
// driven by a real X client (xdotool), judged by its exit code and log.txt.
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
const std::string PROGRAM = std::string(NOCTURNE_BINARY_DIR) + "/nocturne";

struct Launch {
    std::vector<std::string> arguments;
    std::filesystem::path folder;
    std::vector<std::pair<std::string, std::string>> environment;
    std::filesystem::path output;
};

pid_t start(const Launch& launch)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(launch.folder.c_str()) != 0)
        _exit(126);
    for (const auto& [name, value] : launch.environment)
        setenv(name.c_str(), value.c_str(), 1);
    int output = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output >= 0) {
        dup2(output, 1);
        dup2(output, 2);
    }
    std::vector<char*> argv{const_cast<char*>(PROGRAM.c_str())};
    for (const std::string& argument : launch.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(PROGRAM.c_str(), argv.data());
    _exit(127);
}

// The exit code, or -1 when the program had to be killed after the timeout.
int waitForExit(pid_t pid, std::chrono::seconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

std::string capture(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

// Sends an Escape press and release to the program's window once it exists.
// The events go to that window alone, so programs of tests that run side by
// side never take each other's keys.
bool pressEscapeOnWindowOf(pid_t pid)
{
    std::string window =
        capture("timeout 60 xdotool search --sync --pid " + std::to_string(pid) + " 2>/dev/null | head -n 1");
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
    pid_t pid = start({{"--batch"}, folder.path(), {}, folder / "output.txt"});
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
    EXPECT_EQ(lines[lines.size() - 3], "Post QUIT message");
    EXPECT_EQ(lines.back(), "Application has quit");
}

TEST(Program, DriverWithoutTheVersionStopsByItselfWithExitCodeZero)
{
    TempDir folder;
    pid_t pid = start({{"--batch"}, folder.path(), {{"MESA_GL_VERSION_OVERRIDE", "3.3"}}, folder / "output.txt"});
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);
    auto lines = readLines(folder / "log.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(has(lines, "createGLContext failed"));
    EXPECT_EQ(lines.back(), "createWindow failed");
    EXPECT_FALSE(has(lines, "Application has quit"));
}

// GLEW here only knows GLX: on an EGL context its initialisation fails. The
// EGL driver is unloaded before exit, so the leak checker cannot tell its
// process-lifetime allocations from ours; it is off for this run only.
TEST(Program, FailedGLEWInitialisationIsReportedAndLeavesNoWindow)
{
    TempDir folder;
    pid_t pid = start({{"--batch"}, folder.path(),
                       {{"SDL_VIDEO_X11_FORCE_EGL", "1"}, {"LSAN_OPTIONS", "detect_leaks=0"}}, folder / "output.txt"});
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

TEST(Program, RunsWithoutALogWhereNoFileCanBeWritten)
{
    TempDir scratch;
    // Not even root can create a file in /proc.
    pid_t pid = start({{"--batch"}, "/proc", {}, scratch / "output.txt"});
    ASSERT_TRUE(pressEscapeOnWindowOf(pid));
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);
    EXPECT_FALSE(std::filesystem::exists("/proc/log.txt"));
}

TEST(Program, HelpListsTheOptionsAndUnknownOptionsAreRefused)
{
    TempDir folder;
    EXPECT_EQ(waitForExit(start({{"--help"}, folder.path(), {}, folder / "help.txt"}), std::chrono::seconds(30)), 0);
    auto help = readLines(folder / "help.txt");
    EXPECT_TRUE(std::any_of(help.begin(), help.end(), [](const std::string& line) {
        return line.find("--batch") != std::string::npos;
    }));
    EXPECT_EQ(waitForExit(start({{"--no-such-option"}, folder.path(), {}, folder / "bad.txt"}), std::chrono::seconds(30)), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "log.txt"));
}

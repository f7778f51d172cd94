// The nocturne program as a user starts it: a real process on the X display,
// driven by a real X client (xdotool), judged by its exit code and log.txt.
#include "Process.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sched.h>
#include <thread>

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

// A data folder like the real one (links to its files), with the loading
// screen's files copied and the named ones left out.
void linkDataWithout(const std::filesystem::path& folder, const std::vector<std::string>& missing)
{
    const std::filesystem::path data = std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data";
    std::filesystem::create_directories(folder / "data/loading");
    for (const auto& entry : std::filesystem::directory_iterator(data))
        if (entry.path().filename() != "loading")
            std::filesystem::create_symlink(entry.path(), folder / "data" / entry.path().filename());
    for (const auto& entry : std::filesystem::directory_iterator(data / "loading")) {
        std::string relative = "data/loading/" + entry.path().filename().string();
        if (std::find(missing.begin(), missing.end(), relative) == missing.end())
            std::filesystem::copy_file(entry.path(), folder / relative);
    }
}

std::string textOf(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

struct ThreadInfo {
    std::string name;
    std::vector<int> processors;
};

// The threads of a process: their names and the processors each may use.
std::map<int, ThreadInfo> threadsOf(pid_t pid)
{
    std::map<int, ThreadInfo> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        ThreadInfo info;
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, info.name);
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(std::stoi(entry.path().filename().string()), sizeof set, &set) != 0)
            continue; // the thread ended meanwhile
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                info.processors.push_back(cpu);
        threads[std::stoi(entry.path().filename().string())] = info;
    }
    return threads;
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

// Each start-up failure ends the program by itself with exit code 1 and its
// reason on standard error (the tests below the first).
TEST(Program, DriverWithoutTheVersionStopsByItselfAndSaysWhy)
{
    TempDir folder;
    pid_t pid = start({"", {"--batch"}, folder.path(), {{"MESA_GL_VERSION_OVERRIDE", "3.3"}}, folder / "output.txt"});
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 1);
    std::string output = textOf(folder / "output.txt");
    EXPECT_NE(output.find("Unable to create the window\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\n  SDL_GL_CreateContext failed: "), std::string::npos) << output;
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
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 1);
    std::string output = textOf(folder / "output.txt");
    EXPECT_NE(output.find("Unable to initiate GLEW\n  Unknown error\n"), std::string::npos) << output;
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
// the program fails to load and still ends cleanly by itself, saying so.
TEST(Program, RunsWithoutALogWhereNoFileCanBeWritten)
{
    TempDir scratch;
    pid_t pid = start({"", {"--batch"}, "/proc", {}, scratch / "output.txt"});
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 1);
    EXPECT_FALSE(std::filesystem::exists("/proc/log.txt"));
    std::string output = textOf(scratch / "output.txt");
    EXPECT_NE(output.find("data/loading/loading.jpg: no such file"), std::string::npos) << output;
    EXPECT_NE(output.find("No log.txt could be written in /proc."), std::string::npos) << output;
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

// The main thread keeps to one processor, but the threads the GL driver and
// the audio layer start must not inherit that: Mesa's software rasteriser
// then runs one thread per processor.
TEST(Program, DriverAndAudioThreadsMayUseEveryProcessor)
{
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> every;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own))
            every.push_back(cpu);
    if (every.size() < 2)
        GTEST_SKIP() << "one processor: nothing to share";

    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    pid_t pid = start({"", {"--batch", "--size", "320x180"}, folder.path(), {{"SDL_AUDIODRIVER", "dummy"}},
                       folder / "output.txt"});
    StartUp startUp = waitForStartUp(pid, folder / "log.txt");
    ASSERT_TRUE(startUp.done) << startUp.account;
    auto threads = threadsOf(pid);
    ASSERT_TRUE(pressEscapeOnWindowOf(pid));
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);

    ASSERT_TRUE(threads.count(pid));
    EXPECT_EQ(threads[pid].processors, std::vector<int>{every.front()}) << "the main thread keeps to the first processor";
    size_t rasterisers = 0;
    for (const auto& [id, thread] : threads) {
        if (id == pid)
            continue;
        EXPECT_EQ(thread.processors, every) << thread.name;
        rasterisers += thread.name.rfind("llvmpipe-", 0) == 0;
    }
    auto lines = readLines(folder / "log.txt");
    bool llvmpipe = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("\tGL_RENDERER: llvmpipe", 0) == 0;
    });
    if (llvmpipe) {
        // One per processor, up to the driver's own cap; pinned, it ran none.
        EXPECT_GE(rasterisers, 2u) << "rasteriser threads";
        EXPECT_LE(rasterisers, every.size()) << "rasteriser threads";
    }
}

// A start that fails says why on the terminal, names what it could not find
// (as the program looks for it, below its working directory) and ends with
// a non-zero exit code; the log names the file too.
TEST(Program, FailedStartSaysWhyAndExitsWithOne)
{
    TempDir folder;
    linkDataWithout(folder.path(), {"data/loading/loading.jpg"});
    pid_t pid = start({"", {"--batch", "--size", "320x180"}, folder.path(), {{"SDL_AUDIODRIVER", "dummy"}},
                       folder / "output.txt"});
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 1);
    std::string output = textOf(folder / "output.txt");
    EXPECT_NE(output.find("Failed to load demo"), std::string::npos) << output;
    EXPECT_NE(output.find("data/loading/loading.jpg"), std::string::npos) << output;
    auto lines = readLines(folder / "log.txt");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("data/loading/loading.jpg") != std::string::npos;
    }));
    EXPECT_TRUE(has(lines, "onInitiate failed"));
}

// The main part that cannot build its scene (no scene file, or no composite
// program for its post chain) stops the start with its name in the log and
// exit code 1, before any frame.
TEST(Program, MainPartThatCannotBuildEndsTheStartCleanly)
{
    const struct {
        const char* name;
        const char* left;
        const char* logLine;
    } cases[] = {
        {"no scene file", "data/scenes", "Spireholm: unable to load the scene data/scenes/orn.lwz"},
        {"no composite program", "post/blit", "Spireholm: unable to start the post chain"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir folder;
        linkDataWithout(folder.path(), {});
        if (std::string(test.left) == "data/scenes") {
            std::filesystem::remove(folder / "data/scenes");
        } else {
            // The description without the composite programs.
            std::filesystem::remove(folder / "data/demo.xml");
            std::string description;
            std::istringstream lines(textOf(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data/demo.xml"));
            for (std::string line; std::getline(lines, line);)
                if (line.find(std::string("program name=\"") + test.left) == std::string::npos)
                    description += line + "\n";
            std::ofstream(folder / "data/demo.xml") << description;
        }
        pid_t pid = start({"", {"--batch", "--size", "320x180"}, folder.path(), {{"SDL_AUDIODRIVER", "dummy"}},
                           folder / "output.txt"});
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 1);
        auto lines = readLines(folder / "log.txt");
        auto has = [&](const std::string& text) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(has(test.logLine));
        EXPECT_TRUE(has("Unable to initiate Spireholm"));
        EXPECT_TRUE(has("onInitiate failed"));
        EXPECT_FALSE(has("Post QUIT message")) << "frames were played";
        EXPECT_EQ(lines.empty() ? "" : lines.back(), "Got DESTROY message") << "the window is closed last";
    }
}

// Beats outside the demo (its timeline, and the song) are refused with the
// range that would be played, before anything plays.
TEST(Program, StartAndLoopOutsideTheDemoAreRefusedWithTheRange)
{
    const std::vector<std::string> cases[] = {
        {"--start", "1000"}, {"--start", "312"}, {"--loop", "300:400"}, {"--loop", "10:312.5"},
    };
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    for (const auto& option : cases) {
        SCOPED_TRACE(option[0] + " " + option[1]);
        std::vector<std::string> arguments{"--batch", "--size", "320x180"};
        arguments.insert(arguments.end(), option.begin(), option.end());
        pid_t pid = start({"", arguments, folder.path(), {{"SDL_AUDIODRIVER", "dummy"}}, folder / "output.txt"});
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 2);
        std::string output = textOf(folder / "output.txt");
        EXPECT_NE(output.find(option[0] + " " + option[1] + " is outside the demo"), std::string::npos) << output;
        EXPECT_NE(output.find(" 312"), std::string::npos) << "the range it gives: " << output;
        EXPECT_FALSE(has(readLines(folder / "log.txt"), "Post QUIT message"));
    }
}

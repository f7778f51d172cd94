// The whole demo as a viewer runs it: the data set plays to its end on the
// virtual display with the silent audio output, and the program quits by itself.
#include "Process.h"
#include "TestLog.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

namespace {
// The number of distinct colours on a grid of every fourth pixel.
size_t distinctColours(const WindowCapture& capture)
{
    std::set<uint32_t> colours;
    for (int y = 0; y < capture.height; y += 4)
        for (int x = 0; x < capture.width; x += 4)
            colours.insert(capture.at(x, y));
    return colours.size();
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

bool isGLErrorLine(const std::string& line)
{
    for (const char* code : {" : GL_INVALID", " : GL_STACK", " : GL_OUT_OF_MEMORY", " : UNKNOWN GL ERROR"})
        if (line.find(code) != std::string::npos)
            return true;
    return false;
}
}

TEST(Demo, PlaysTheWholeDataSetAndQuitsByItself)
{
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    pid_t pid = startProcess({nocturneProgram(), {"--batch", "--size", "320x180"}, folder.path(),
                              {{"SDL_AUDIODRIVER", "dummy"}}, folder / "output.txt"});
    std::string window = windowOfProcess(pid);
    ASSERT_FALSE(window.empty());

    // Wait until the timeline runs (the log closes its start-up section),
    // then look at what is on screen.
    StartUp startUp = waitForStartUp(pid, folder / "log.txt");
    ASSERT_TRUE(startUp.done) << startUp.account;
    // A window of another test may cover ours (what is covered reads black):
    // raise ours, give it a frame to draw itself again, and look a few times.
    // The demo fades in over its first twelve beats.
    size_t colours = 0;
    for (int attempt = 0; attempt < 15 && colours <= 16; ++attempt) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::system(("xdotool windowraise " + window).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        colours = std::max(colours, distinctColours(captureWindow(window, folder / "frame.xwd")));
    }
    EXPECT_GT(colours, 16u) << "the frame on screen is blank";

    // The demo plays in real time: 312 beats at 160 a minute, 117 seconds.
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(400)), 0);
    auto lines = readLines(folder / "log.txt");
    ASSERT_FALSE(lines.empty());
    for (const char* section : {"[initiate]", "[content]", "[terminate]"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [section](const std::string& line) {
                      return line.find_first_not_of('\t') != std::string::npos &&
                             line.substr(line.find_first_not_of('\t')) == section;
                  }), 2) << section;
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), isGLErrorLine)) << joined(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Post QUIT message"), lines.end());
    EXPECT_EQ(lines.back(), "Application has quit");
}

// Starting near the end of the timeline ends the run within seconds; a loop
// inside the last beats keeps it going until the viewer leaves.
TEST(Demo, StartBeatAndLoopOptions)
{
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    auto started = std::chrono::steady_clock::now();
    pid_t late = startProcess({nocturneProgram(), {"--batch", "--size", "320x180", "--start", "306"}, folder.path(),
                               {{"SDL_AUDIODRIVER", "dummy"}}, folder / "start.txt"});
    EXPECT_EQ(waitForExit(late, std::chrono::seconds(120)), 0);
    double startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    pid_t looping = startProcess({nocturneProgram(), {"--batch", "--size", "320x180", "--loop", "306:307.5"},
                                  folder.path(), {{"SDL_AUDIODRIVER", "dummy"}}, folder / "loop.txt"});
    std::string window = windowOfProcess(looping);
    ASSERT_FALSE(window.empty());
    // Long enough for a run without the loop to have ended (two beats take
    // under a second, and the start-up took startSeconds before).
    std::this_thread::sleep_for(std::chrono::duration<double>(startSeconds + 4.0));
    EXPECT_EQ(waitForExit(looping, std::chrono::seconds(0)), -2) << "the loop ended the run";
    std::system(("xdotool key --window " + window + " Escape").c_str());
    EXPECT_EQ(waitForExit(looping, std::chrono::seconds(60)), 0);
}

namespace {
// The figures of a line such as "GL calls per frame: 12.0 state, 6.0 binds".
double figureBefore(const std::string& line, const std::string& word)
{
    size_t at = line.find(" " + word);
    if (at == std::string::npos)
        return -1.0;
    size_t start = line.rfind(' ', at - 1);
    return std::stod(line.substr(start + 1, at - start - 1));
}

// The lines of the log's "frames" section, without their indentation.
std::vector<std::string> framesSection(const std::vector<std::string>& lines)
{
    std::vector<std::string> section;
    auto open = std::find(lines.begin(), lines.end(), "[frames]");
    for (auto line = open == lines.end() ? open : open + 1; line != lines.end() && *line != "[frames]"; ++line)
        section.push_back(line->substr(line->find_first_not_of('\t')));
    return section;
}
}

// At exit the log sums up the frames played; with every state sent the
// device makes more state calls per frame for the same picture.
TEST(Demo, ExitSummaryWithAndWithoutTheStateCache)
{
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    double stateCalls[2] = {};
    for (int everyState = 0; everyState < 2; ++everyState) {
        SCOPED_TRACE(everyState ? "every state sent" : "cached");
        std::vector<std::string> arguments{"--batch", "--size", "320x180", "--start", "309"};
        if (everyState)
            arguments.push_back("--send-every-state");
        pid_t pid = startProcess({nocturneProgram(), arguments, folder.path(), {{"SDL_AUDIODRIVER", "dummy"}},
                                  folder / "output.txt"});
        ASSERT_EQ(waitForExit(pid, std::chrono::seconds(120)), 0);
        auto section = framesSection(readLines(folder / "log.txt"));
        ASSERT_EQ(section.size(), 4u) << joined(section);
        // "N frames in S s: R per second"; three beats at 120 bpm last 1.5 s.
        int frames = std::stoi(section[0]);
        double seconds = figureBefore(section[0], "s:");
        EXPECT_GT(frames, 1);
        EXPECT_NEAR(seconds, 1.5, 0.5) << section[0];
        EXPECT_NEAR(figureBefore(section[0], "per second"), frames / seconds, frames / seconds * 0.01) << section[0];
        EXPECT_EQ(section[1].rfind("frame time: median ", 0), 0u) << section[1];
        double median = std::stod(section[1].substr(std::string("frame time: median ").size()));
        EXPECT_GT(median, 0.0);
        EXPECT_LE(median, seconds * 1000.0);
        EXPECT_EQ(section[2].rfind("GL calls per frame: ", 0), 0u) << section[2];
        EXPECT_GE(figureBefore(section[2], "draws"), 1.0) << section[2];
        EXPECT_GE(figureBefore(section[2], "clears"), 1.0) << section[2];
        stateCalls[everyState] = figureBefore(section[2], "state");
        EXPECT_EQ(section[3], everyState ? "state cache: off, every state sent" : "state cache: on");
    }
    EXPECT_GT(stateCalls[1], stateCalls[0]) << "every state sent makes more state calls";
}

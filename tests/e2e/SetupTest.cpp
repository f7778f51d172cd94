// The program as a viewer starts it, with no options: the setup dialog comes
// first; Enter runs the demo, Escape ends the program before a demo window.
#include "Process.h"
#include "TestLog.h"
#include "WindowCapture.h"

#include "rend/PNGLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <set>
#include <thread>

namespace {
const std::string TITLE = "Marrowlake / Osterhume";

pid_t startPlain(const TempDir& folder)
{
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    return startProcess({nocturneProgram(), {}, folder.path(), {{"SDL_AUDIODRIVER", "dummy"}}, folder / "output.txt"});
}

// The window of the process with the dialog's title, waiting up to a minute.
// The demo's windows of other tests have the same title: the process tells.
std::string dialogOf(pid_t pid)
{
    const std::string command =
        "xdotool search --all --pid " + std::to_string(pid) + " --name '^" + TITLE + "$' 2>/dev/null | head -n 1";
    for (int i = 0; i < 600; ++i) {
        std::string window = captureCommand(command);
        if (!window.empty())
            return window;
        if (waitForExit(pid, std::chrono::seconds(0)) != -2)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

void press(const std::string& window, const char* key)
{
    EXPECT_EQ(std::system(("xdotool key --window " + window + " " + key).c_str()), 0);
}

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::any_of(lines.begin(), lines.end(), [&line](const std::string& logged) {
        size_t start = logged.find_first_not_of('\t');
        return start != std::string::npos && logged.compare(start, std::string::npos, line) == 0;
    });
}

// The share of the picture's pixels that the window shows where the dialog
// puts it, 14 pixels in from the top left corner.
double pictureShown(const WindowCapture& capture, const Image& picture)
{
    constexpr int INSET = 14;
    if (capture.width < INSET + picture.width || capture.height < INSET + picture.height)
        return 0.0;
    int matching = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* expected = picture.pixel(x, picture.height - 1 - y);
            uint32_t shown = capture.at(INSET + x, INSET + y);
            int r = static_cast<int>(shown >> 16 & 0xFF);
            int g = static_cast<int>(shown >> 8 & 0xFF);
            int b = static_cast<int>(shown & 0xFF);
            matching += std::abs(r - expected[0]) <= 2 && std::abs(g - expected[1]) <= 2 && std::abs(b - expected[2]) <= 2;
        }
    return static_cast<double>(matching) / (picture.width * picture.height);
}

// The dialog's window: the picture on the left, controls drawn on the right.
// A window of a test beside it may cover it for a moment, so look a few times.
void expectTheDialogOnScreen(const std::string& window, const std::filesystem::path& dump)
{
    std::optional<Image> picture = PNGLoader().loadImage(std::string(NOCTURNE_SOURCE_DIR) + "/data/setup/setup.png");
    ASSERT_TRUE(picture);
    double shown = 0.0;
    WindowCapture capture;
    for (int attempt = 0; attempt < 20 && shown < 0.98; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        capture = captureWindow(window, dump);
        shown = std::max(shown, pictureShown(capture, *picture));
    }
    EXPECT_GE(shown, 0.98) << "the picture on the left";
    ASSERT_FALSE(capture.empty());
    std::set<uint32_t> controlColours;
    for (int y = 0; y < capture.height; ++y)
        for (int x = capture.width / 2; x < capture.width; ++x)
            controlColours.insert(capture.at(x, y));
    EXPECT_GT(controlColours.size(), 8u) << "the controls on the right";
}
}

TEST(Setup, EnterRunsTheDemoWithTheDialogsChoices)
{
    TempDir folder;
    pid_t pid = startPlain(folder);
    std::string dialog = dialogOf(pid);
    ASSERT_FALSE(dialog.empty()) << "no setup dialog";
    expectTheDialogOnScreen(dialog, folder / "dialog.xwd");
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(0)), -2) << "the program waits for the viewer";
    press(dialog, "Return");

    StartUp startUp = waitForStartUp(pid, folder / "log.txt");
    ASSERT_TRUE(startUp.done) << "the demo did not start: " << startUp.account;
    // The X server may give the demo's window the dialog's number again; its
    // size tells them apart.
    std::string demoWindow = windowOfProcess(pid);
    ASSERT_FALSE(demoWindow.empty());
    std::string geometry = captureCommand("xdotool getwindowgeometry --shell " + demoWindow);
    EXPECT_NE(geometry.find("WIDTH=1280\nHEIGHT=720"), std::string::npos) << geometry;
    press(demoWindow, "Escape");
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);

    auto lines = readLines(folder / "log.txt");
    ASSERT_FALSE(lines.empty());
    auto setupEnd = std::find(lines.begin() + 1, lines.end(), "[setup]");
    ASSERT_EQ(lines.front(), "[setup]");
    ASSERT_NE(setupEnd, lines.end());
    // On a display without 1280 x 720 nothing is preselected and the size
    // stays; full screen then falls back to a window of that size.
    EXPECT_TRUE(std::any_of(lines.begin(), setupEnd, [](const std::string& line) {
        return line.find("1280 x 720, full screen on") != std::string::npos;
    }));
    auto context = std::find(setupEnd, lines.end(), "Create OpenGL context for version 4.2");
    EXPECT_NE(context, lines.end()) << "the demo's context comes after the dialog";
    EXPECT_EQ(lines.back(), "Application has quit");
}

TEST(Setup, EscapeEndsTheProgramBeforeAnyDemoWindow)
{
    TempDir folder;
    pid_t pid = startPlain(folder);
    std::string dialog = dialogOf(pid);
    ASSERT_FALSE(dialog.empty()) << "no setup dialog";
    press(dialog, "Escape");
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);

    auto lines = readLines(folder / "log.txt");
    EXPECT_TRUE(has(lines, "Setup cancelled by the viewer"));
    EXPECT_FALSE(has(lines, "Create OpenGL context for version 4.2")) << "a demo window was made";
    EXPECT_FALSE(has(lines, "Got DESTROY message"));
    EXPECT_FALSE(has(lines, "Application has quit"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[setup]");
    EXPECT_TRUE(readLines(folder / "output.txt").empty()) << "a cancelled setup is no failure";
}

// The running program's sky moves: two captures of the window a second apart
// differ where the picture itself changes, not only by the vignette that
// breathes with the beat.
#include "Process.h"
#include "TestLog.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// Pixels of the central disc (a radius of 0.3 of the window's width and
// height) whose colour moved by more than 24 in some channel. The vignette
// the present pass lays over the sky changes a pixel there by at most
// 0.15 x 2.5 x 0.3^2 of its value, under 9 steps, so only a changing sky
// itself counts.
int changedInTheCentre(const WindowCapture& a, const WindowCapture& b)
{
    if (a.empty() || a.width != b.width || a.height != b.height)
        return 0;
    int changed = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const float u = (float(x) + 0.5f) / float(a.width) - 0.5f;
            const float v = (float(y) + 0.5f) / float(a.height) - 0.5f;
            if (u * u + v * v >= 0.09f)
                continue;
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            for (int shift : {0, 8, 16}) {
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 24) {
                    ++changed;
                    break;
                }
            }
        }
    return changed;
}
}

TEST(PulseSky, TheSkyChangesFromFrameToFrame)
{
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    const pid_t pid = startProcess({nocturneProgram(), {"--batch", "--size", "640x360"}, folder.path(),
                                    {{"SDL_AUDIODRIVER", "dummy"}}, folder / "output.txt"});
    const std::string window = windowOfProcess(pid);
    ASSERT_FALSE(window.empty());

    // The timeline runs once the start-up section has closed.
    for (int i = 0; i < 600; ++i) {
        auto lines = readLines(folder / "log.txt");
        if (std::count(lines.begin(), lines.end(), "[initiate]") == 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A window of another test may cover ours for a moment (what is covered
    // reads black in both captures, or xwd fails), so look a few times.
    int changed = 0;
    int captured = 0;
    for (int attempt = 0; attempt < 8 && changed <= 20; ++attempt) {
        const WindowCapture before = captureWindow(window, folder / "before.xwd");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const WindowCapture after = captureWindow(window, folder / "after.xwd");
        if (before.empty() || after.empty())
            continue;
        ++captured;
        changed = std::max(changed, changedInTheCentre(before, after));
    }
    ASSERT_GT(captured, 0) << "xwd could not read the window";
    EXPECT_GT(changed, 20) << "the sky stands still";

    std::system(("xdotool key --window " + window + " Escape").c_str());
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(60)), 0);
}

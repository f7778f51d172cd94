// The running program's picture moves with the music: stills it renders at
// beats spread over the demo differ from each other and none is blank. Its frames are read back
// by the program (stills of an offline run), so windows of other tests on the
// same display cannot cover them.
#include "Process.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
std::vector<uint8_t> bytesOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A picture's pixels as 8-bit RGB, decoded by FFmpeg.
std::vector<uint8_t> rgbOf(const std::filesystem::path& picture, const std::filesystem::path& raw)
{
    std::system(("ffmpeg -v error -y -i '" + picture.string() + "' -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'")
                    .c_str());
    return bytesOf(raw);
}

// Pixels whose colour moved by more than 24 in some channel: the twinkle of
// a few lights changes far fewer than a dozen beats of the demo do.
int changedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int changed = 0;
    for (size_t at = 0; at + 2 < a.size(); at += 3)
        for (size_t channel = 0; channel < 3; ++channel)
            if (std::abs(int(a[at + channel]) - int(b[at + channel])) > 24) {
                ++changed;
                break;
            }
    return changed;
}

// Pixels brighter than the night around them (some channel above 40).
int litPixels(const std::vector<uint8_t>& picture)
{
    int lit = 0;
    for (size_t at = 0; at + 2 < picture.size(); at += 3)
        lit += std::max({picture[at], picture[at + 1], picture[at + 2]}) > 40;
    return lit;
}
}

// Stills a dozen beats apart, spread over the whole demo: each is a picture
// (not blank), and no two are the same picture.
TEST(MovingPicture, StillsSpreadOverTheDemoDifferAndNoneIsBlank)
{
    constexpr int WIDTH = 320, HEIGHT = 180;
    const std::vector<int> beats = {8, 40, 70, 100, 125, 150, 180, 195, 230, 260, 290, 308};
    std::string list;
    for (int beat : beats)
        list += (list.empty() ? "" : ",") + std::to_string(beat);
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    // Four frames a second are enough to reach every still and keep the run short.
    const pid_t pid = startProcess({nocturneProgram(),
                                    {"--batch", "--size", "320x180", "--fps", "4", "--stills", "stills",
                                     "--still-beats", list},
                                    folder.path(), {{"SDL_AUDIODRIVER", "dummy"}}, folder / "output.txt"});
    ASSERT_EQ(waitForExit(pid, std::chrono::seconds(600)), 0);

    std::vector<std::vector<uint8_t>> stills;
    for (int beat : beats) {
        char name[32];
        std::snprintf(name, sizeof name, "beat-%03d", beat);
        stills.push_back(rgbOf(folder / "stills" / (std::string(name) + ".png"), folder / (std::string(name) + ".rgb")));
        ASSERT_EQ(stills.back().size(), size_t(WIDTH * HEIGHT * 3)) << name;
        EXPECT_GT(litPixels(stills.back()), WIDTH * HEIGHT / 50) << name << " is blank";
    }
    for (size_t a = 0; a < stills.size(); ++a)
        for (size_t b = a + 1; b < stills.size(); ++b)
            EXPECT_GT(changedPixels(stills[a], stills[b]), WIDTH * HEIGHT / 50)
                << "beats " << beats[a] << " and " << beats[b] << " show the same picture";
}

// The running program's picture moves with the music: frames it renders some
// beats apart differ where the picture itself changes. Its frames are read back
// by the program (stills of an offline run), so windows of other tests on the
// same display cannot cover them.
#include "Process.h"
#include "TestLog.h"

#include <gtest/gtest.h>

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

// Pixels of the central disc (a radius of 0.3 of the width and height) whose
// colour moved by more than 24 in some channel: a vignette or a flash that
// breathes with the beat changes a pixel there by less, so only a moving
// picture counts.
int changedInTheCentre(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height)
{
    int changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width) - 0.5f;
            const float v = (float(y) + 0.5f) / float(height) - 0.5f;
            if (u * u + v * v >= 0.09f)
                continue;
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(int(a[at + channel]) - int(b[at + channel])) > 24) {
                    ++changed;
                    break;
                }
        }
    return changed;
}
}

TEST(MovingPicture, FramesSomeBeatsApartDiffer)
{
    constexpr int WIDTH = 320, HEIGHT = 180;
    TempDir folder;
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
    const pid_t pid = startProcess({nocturneProgram(),
                                    {"--batch", "--size", "320x180", "--fps", "30", "--start", "8", "--end", "13",
                                     "--stills", "stills", "--still-beats", "8,12"},
                                    folder.path(), {{"SDL_AUDIODRIVER", "dummy"}}, folder / "output.txt"});
    ASSERT_EQ(waitForExit(pid, std::chrono::seconds(300)), 0);
    const std::vector<uint8_t> first = rgbOf(folder / "stills/beat-008.png", folder / "first.rgb");
    const std::vector<uint8_t> later = rgbOf(folder / "stills/beat-012.png", folder / "later.rgb");
    ASSERT_EQ(first.size(), size_t(WIDTH * HEIGHT * 3));
    ASSERT_EQ(later.size(), first.size());
    EXPECT_GT(changedInTheCentre(first, later, WIDTH, HEIGHT), 20) << "the picture stands still";
}

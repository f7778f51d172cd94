// Offline runs of the program as a user starts them: a few seconds of the demo
// into a video checked with ffprobe, a still against the video's frame at the
// same beat, and the bad inputs that must stop a run with one clear line.
#include "Process.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <thread>

namespace {
std::string textOf(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// One field of ffprobe's "key=value" output for a stream.
std::string probe(const std::filesystem::path& video, const std::string& stream, const std::string& entry)
{
    return captureCommand("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries stream=" +
                          entry + " -of default=noprint_wrappers=1:nokey=1 '" + video.string() + "'");
}

// The pixels of a picture or of one frame of a video, as 8-bit RGB.
std::vector<uint8_t> rgbOf(const std::string& input, const std::filesystem::path& raw)
{
    std::system(("ffmpeg -v error -y " + input + " -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'")
                    .c_str());
    return bytesOf(raw);
}

struct Outcome {
    int exitCode;
    std::string output;
};

Outcome runNocturne(const TempDir& folder, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "--batch");
    pid_t pid = startProcess({nocturneProgram(), arguments, folder.path(), {{"SDL_AUDIODRIVER", "dummy"}},
                              folder / "output.txt"});
    int code = waitForExit(pid, std::chrono::seconds(300));
    return {code, textOf(folder / "output.txt")};
}

void linkData(const TempDir& folder)
{
    std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
}
}

// Three seconds (beats 8 to 16 at 160 bpm) at 30 frames a second: 90 frames
// of 320 x 180 with an AAC track of three seconds; the still at beat 12 is
// the video's frame 45 up to the encoder's loss.
TEST(Capture, AFewSecondsMakeAVideoWithItsMusicAndStillsOfTheSameFrames)
{
    TempDir folder;
    linkData(folder);
    Outcome run = runNocturne(folder, {"--size", "320x180", "--fps", "30", "--start", "8", "--end", "16", "--capture",
                                   "clip.mp4", "--stills", "stills", "--still-beats", "12"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::filesystem::path video = folder / "clip.mp4";
    ASSERT_TRUE(std::filesystem::exists(video)) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "clip.partial.mp4"));
    EXPECT_NE(run.output.find("Video: " + video.string()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Contact sheet: " + (folder / "stills/contact-sheet.png").string()), std::string::npos)
        << run.output;

    EXPECT_EQ(probe(video, "v:0", "codec_name"), "h264");
    EXPECT_EQ(probe(video, "v:0", "width"), "320");
    EXPECT_EQ(probe(video, "v:0", "height"), "180");
    EXPECT_EQ(probe(video, "v:0", "r_frame_rate"), "30/1");
    EXPECT_EQ(probe(video, "v:0", "nb_read_frames"), "90") << "3 s at 30 frames a second";
    EXPECT_EQ(probe(video, "a:0", "codec_name"), "aac");
    // AAC frames hold 1024 samples: the track ends within one of them.
    const std::string audioSeconds = probe(video, "a:0", "duration");
    ASSERT_FALSE(audioSeconds.empty()) << "no audio stream";
    EXPECT_NEAR(std::stod(audioSeconds), 3.0, 1024.0 / 44100.0);

    // The still at beat 12 is frame (12 - 8) x 0.375 s x 30 = 45.
    const std::filesystem::path still = folder / "stills/beat-012.png";
    ASSERT_TRUE(std::filesystem::exists(still));
    const std::vector<uint8_t> stillPixels = rgbOf("-i '" + still.string() + "'", folder / "still.rgb");
    const std::vector<uint8_t> framePixels =
        rgbOf("-i '" + video.string() + "' -vf 'select=eq(n\\,45)' -vsync 0", folder / "frame.rgb");
    ASSERT_EQ(stillPixels.size(), size_t(320 * 180 * 3));
    ASSERT_EQ(framePixels.size(), stillPixels.size());
    // The encoder's loss (4:2:0 colour, quantisation): on average within 3
    // of 255 per channel, and 98% of the channels within 16. Another frame
    // of the video, four beats away along the camera's move, lies well outside.
    auto compare = [&](const std::vector<uint8_t>& other, double& mean, double& within) {
        size_t close = 0;
        double sum = 0.0;
        for (size_t i = 0; i < other.size(); ++i) {
            int difference = std::abs(int(other[i]) - int(stillPixels[i]));
            sum += difference;
            close += difference <= 16;
        }
        mean = sum / double(other.size());
        within = double(close) / double(other.size());
    };
    double mean = 0.0, within = 0.0;
    compare(framePixels, mean, within);
    EXPECT_LT(mean, 3.0);
    EXPECT_GT(within, 0.98);
    const std::vector<uint8_t> otherFrame =
        rgbOf("-i '" + video.string() + "' -vf 'select=eq(n\\,0)' -vsync 0", folder / "other.rgb");
    double otherMean = 0.0, otherWithin = 0.0;
    compare(otherFrame, otherMean, otherWithin);
    EXPECT_GT(otherMean, 2.0 * mean) << "a frame off the beat must differ more than the encoder's loss";
}

// Each bad input stops the run with one line on standard error and the exit
// code it calls for, and leaves no video behind.
TEST(Capture, BadInputGivesOneClearLineAndNoVideo)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--capture", "missing-folder/clip.mp4"}, 1,
         "Cannot write the video missing-folder/clip.mp4: No such file or directory"},
        {{"--capture", "clip.mp4", "--video-codec", "nosuchcodec"}, 2,
         "Unknown video codec 'nosuchcodec': 'ffmpeg -encoders' lists those FFmpeg has"},
        {{"--capture", "clip.mp4", "--audio-codec", "nosuchcodec"}, 2,
         "Unknown audio codec 'nosuchcodec': 'ffmpeg -encoders' lists those FFmpeg has"},
        {{"--stills", "stills", "--still-beats", "8,400"}, 2,
         "--still-beats 400 is outside what is rendered: give beats from 0 to below 312"},
        {{"--capture", "clip.mp4", "--end", "500"}, 2, "--end 500 is outside the demo: give a beat from 0 to 312"},
        {{"--capture", "clip.mp4", "--size", "321x180"}, 2,
         "A video needs an even width and height, not 321 x 180: choose another --size"},
        // A container FFmpeg does not know: it stops at once, mid-run for us.
        {{"--capture", "clip.nosuchformat", "--end", "2"}, 1, "FFmpeg could not encode the video clip.nosuchformat: "},
    };
    for (const Case& bad : cases) {
        TempDir folder;
        linkData(folder);
        std::vector<std::string> arguments = {"--size", "320x180", "--fps", "30"};
        arguments.insert(arguments.end(), bad.arguments.begin(), bad.arguments.end());
        SCOPED_TRACE(bad.arguments.front() + " " + bad.arguments.back());
        Outcome run = runNocturne(folder, arguments);
        EXPECT_EQ(run.exitCode, bad.exitCode) << run.output;
        const std::string told = "nocturne: " + bad.line;
        auto lines = readLines(folder / "output.txt");
        // The line told on standard error, and nothing of the kind twice.
        size_t matches = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(told) != std::string::npos;
        });
        EXPECT_EQ(matches, 1u) << run.output;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find("clip"), std::string::npos) << name << " was left behind";
        }
    }
}

// Ctrl-C (SIGINT) in the middle of a capture: the run ends with exit code 1
// and the half-written video is removed.
TEST(Capture, StoppedEarlyLeavesNoVideo)
{
    TempDir folder;
    linkData(folder);
    // 5760 frames: far longer than the moment it takes to stop it.
    pid_t pid = startProcess({nocturneProgram(),
                              {"--batch", "--size", "320x180", "--fps", "240", "--capture", "clip.mp4"},
                              folder.path(),
                              {{"SDL_AUDIODRIVER", "dummy"}},
                              folder / "output.txt"});
    bool started = false;
    for (int i = 0; i < 600 && !started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        started = textOf(folder / "output.txt").find("capture: beat") != std::string::npos;
    }
    ASSERT_TRUE(started) << textOf(folder / "output.txt");
    EXPECT_TRUE(std::filesystem::exists(folder / "clip.partial.mp4"));
    kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(120)), 1);
    const std::string output = textOf(folder / "output.txt");
    EXPECT_NE(output.find("The offline run was stopped before its end: an unfinished video is not kept"),
              std::string::npos)
        << output;
    EXPECT_FALSE(std::filesystem::exists(folder / "clip.mp4"));
    EXPECT_FALSE(std::filesystem::exists(folder / "clip.partial.mp4"));
}

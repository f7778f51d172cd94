// The generated files of data/: the tools make each again, byte for byte,
// from its source in tools/content; the music plays at a sensible loudness
// without clipping; the tools refuse broken sources with the line at fault.
#include "TestLog.h"

#include "audio/AudioDecoder.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Root of the source tree, set by the build; committed data and tool sources are read from under
// it.
const std::string SOURCE = NOCTURNE_SOURCE_DIR;
const std::string TOOLS = std::string(NOCTURNE_BINARY_DIR) + "/tools/";
// 160 beats per minute gives 0.375 s per beat, so the part's 312 beats last 117 s.
constexpr double SECONDS_PER_BEAT = 60.0 / 160.0;

using ToolRun = CommandRun;

// Appends 2>&1 so the tool's error stream lands in run.output, where the failure messages are
// searched and printed.
ToolRun runTool(const std::string& command)
{
    return runCommand(TOOLS + command + " 2>&1");
}

// A file that cannot be opened yields an empty string, which the callers' size and emptiness
// checks catch.
std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

double decibels(double amplitude)
{
    // The 1e-9 floor turns silence into -180 dB instead of the minus infinity of log10(0); an
    // amplitude of 0.5 gives about -6.02 dB.
    return 20.0 * std::log10(std::max(amplitude, 1e-9));
}
}

TEST(DemoContent, ToolsMakeEveryGeneratedFileAgainByteForByte)
{
    TempDir folder;
    const std::string out = folder.path().string() + "/";
    // Each entry pairs a tool command with the file it writes into the temporary folder and the
    // committed file it must equal.
    const struct {
        std::string command;
        std::string output;
        std::string committed;
    } files[] = {
        {"makemusic " + SOURCE + "/tools/content/nocturne.score " + out + "nocturne.ogg", "nocturne.ogg",
         "data/music/nocturne.ogg"},
        {"makegradient " + SOURCE + "/tools/content/hos_gradient.stops " + out + "hos_gradient.grad",
         "hos_gradient.grad", "data/hos_gradient.grad"},
        {"makescene " + SOURCE + "/tools/content/orn.scene " + out + "orn.lwz", "orn.lwz", "data/scenes/orn.lwz"},
        {"settings compile " + SOURCE + "/tools/content/spireholm.settings " + out + "spireholm.dat", "spireholm.dat",
         "data/spireholm.dat"},
        {"makeloading " + out + "loading.jpg", "loading.jpg", "data/loading/loading.jpg"},
        {"makeloading --setup " + out + "setup.png", "setup.png", "data/setup/setup.png"},
    };
    for (const auto& file : files) {
        const ToolRun run = runTool(file.command);
        // ASSERT stops the loop at the first failing tool, so later comparisons never read a file
        // that was not made.
        ASSERT_EQ(run.status, 0) << file.command << "\n" << run.output;
        const std::string made = fileBytes(out + file.output);
        const std::string committed = fileBytes(SOURCE + "/" + file.committed);
        // Without this, a tool that writes nothing and a committed file that is missing would both
        // read as empty and compare equal.
        EXPECT_FALSE(made.empty()) << file.output;
        EXPECT_TRUE(made == committed) << file.committed << " differs from what its tool makes now ("
                                       << made.size() << " bytes against " << committed.size()
                                       << "): run scripts/make-content.sh";
    }
    // Pins the committed gradient's size, independent of what the tool produces.
    EXPECT_EQ(fileBytes(SOURCE + "/data/hos_gradient.grad").size(), 768u);
}

// The music is long enough for the part's 312 beats, never clips, is neither
// faint nor loud, quiet in the night's opening and full in the finale.
TEST(DemoContent, MusicLevels)
{
    std::string error;
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::openFile(SOURCE + "/data/music/nocturne.ogg", error);
    ASSERT_TRUE(decoder) << error;
    // The frame-to-second and beat-to-sample conversions below divide by 44100, so any other rate
    // would skew every check.
    ASSERT_EQ(decoder->rate(), 44100);
    const int64_t frames = decoder->lengthFrames();
    const double seconds = static_cast<double>(frames) / 44100.0;
    // 312 beats take 117 s, so the length must fall between 119 and 125 s.
    EXPECT_GE(seconds, 312 * SECONDS_PER_BEAT + 2.0);
    EXPECT_LE(seconds, 312 * SECONDS_PER_BEAT + 8.0);
    // Two int16 samples per frame, interleaved stereo, so the buffer holds frames × 2 values.
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    ASSERT_EQ(decoder->read(pcm.data(), frames), frames);

    auto rms = [&](double firstBeat, double lastBeat) {
        // A beat maps to beat × 0.375 × 44100 frames, doubled for the interleaved channels; beat
        // 32 gives 12 s, 529200 frames, sample 1058400.
        const size_t first = static_cast<size_t>(firstBeat * SECONDS_PER_BEAT * 44100.0) * 2;
        // The end is clamped to the buffer so a range running past the track's length reads only
        // what exists.
        const size_t last = std::min(pcm.size(), static_cast<size_t>(lastBeat * SECONDS_PER_BEAT * 44100.0) * 2);
        double sum = 0.0;
        for (size_t i = first; i < last; ++i)
            sum += static_cast<double>(pcm[i]) * pcm[i];
        // Dividing by 32768 puts full scale at 0 dBFS.
        return decibels(std::sqrt(sum / static_cast<double>(last - first)) / 32768.0);
    };
    const auto loudest = std::max_element(pcm.begin(), pcm.end(), [](int16_t a, int16_t b) {
        // Compared as int because the magnitude of -32768 does not fit in int16.
        return std::abs(static_cast<int>(a)) < std::abs(static_cast<int>(b));
    });
    const double peak = decibels(std::abs(static_cast<int>(*loudest)) / 32768.0);
    // The whole track, measured in beats: its frame count converted to seconds, then to beats.
    const double whole = rms(0.0, static_cast<double>(frames) / 44100.0 / SECONDS_PER_BEAT);
    std::printf("music: %.1f s, peak %.2f dBFS, loudness %.1f dBFS RMS; night %.1f, theme %.1f, finale %.1f\n", seconds,
                peak, whole, rms(0, 32), rms(64, 96), rms(192, 256));
    // The peak must sit between -3 and -0.1 dBFS, and the RMS loudness between -20 and -14 dBFS.
    EXPECT_LT(peak, -0.1) << "clipping or as good as";
    EXPECT_GT(peak, -3.0);
    EXPECT_GT(whole, -20.0);
    EXPECT_LT(whole, -14.0);
    // Six decibels is about twice the RMS amplitude.
    EXPECT_LT(rms(0, 32) + 6.0, rms(192, 256)) << "the finale should be much fuller than the opening";
    EXPECT_LT(rms(64, 96), rms(192, 256));
    // Compares the four beats just before beat 192 with the four just after it.
    EXPECT_LT(rms(184, 188), rms(192, 196)) << "the finale should lift";
    const double lastBeat = seconds / SECONDS_PER_BEAT;
    // The last beat of the track, taken from its measured length rather than from the 312 beats of
    // the part.
    EXPECT_LT(rms(lastBeat - 1.0, lastBeat), -40.0) << "the tail should fade away";
}

// The camera preview draws a sheet of labelled frames from the demo's data.
TEST(DemoContent, ShotSheetDrawsTheCameras)
{
    TempDir folder;
    const std::string sheet = (folder / "sheet.png").string();
    // Beats 0 to 200 in steps of 40 make six frames; three columns give two rows.
    const ToolRun run = runTool("shotsheet " + SOURCE + "/data/scenes/orn.lwz " + SOURCE + "/data/spireholm.dat " + sheet
                                + " --from 0 --to 200 --step 40 --columns 3 --size 64x36");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string png = fileBytes(sheet);
    // Width and height sit in bytes 16 to 23, so the file must be longer than 24 bytes before they
    // are read.
    ASSERT_GT(png.size(), 24u);
    // Bytes 1 to 3 of the PNG signature spell "PNG".
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG stores header integers big-endian; this assembles four bytes from the given offset, most
    // significant first.
    auto bigEndian = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16
               | static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 | static_cast<uint8_t>(png[at + 3]);
    };
    // Six frames of 64 x 36 (and a two-pixel gutter) in rows of three.
    EXPECT_EQ(bigEndian(16), 3u * 66u);
    // Two rows of 36 pixels plus a two-pixel gutter each.
    EXPECT_EQ(bigEndian(20), 2u * 38u);
    // With the data files given in swapped order, the tool must fail with status 1.
    EXPECT_EQ(runTool("shotsheet " + SOURCE + "/data/spireholm.dat " + SOURCE + "/data/scenes/orn.lwz " + sheet).status, 1);
}

// Broken sources stop their tool with the file and line at fault, and no output.
TEST(DemoContent, ToolsRefuseBrokenSources)
{
    TempDir folder;
    const std::string score = fileBytes(SOURCE + "/tools/content/nocturne.score");
    const std::string scene = fileBytes(SOURCE + "/tools/content/orn.scene");
    auto edited = [](std::string text, const std::string& from, const std::string& to) {
        // Only the first occurrence is replaced; if the text is missing, the test fails and the
        // source goes through unchanged.
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string tool;
        std::string source;
        std::string message;
    } cases[] = {
        {"a bar of five beats", "makemusic", edited(score, "| A5:4 |", "| A5:5 |"),
         "bar line after 9 beats of the melody"},
        {"a note off the ring", "makemusic", edited(score, "| A5:4 |", "| D6:4 |"),
         "note D6 lies outside the piano ring"},
        {"an unknown chord", "makemusic", edited(score, "chords Dm Bb F C Gm Bb Dm A7", "chords Dm Bb F C Gm Bb Dm Xq"),
         "unknown chord \"Xq\""},
        {"a gap between sections", "makemusic", edited(score, "section answer 96", "section answer 97"),
         "section answer starts at beat 97, where the one before ends at 96"},
        {"a level above 1", "makemusic", edited(score, "piano 0.8 bass:half 0.7", "piano 1.8 bass:half 0.7"),
         "the level of piano must be"},
        {"an unknown layer style", "makemusic", edited(score, "bass:drive 0.8", "bass:walking 0.8"),
         "layer bass has no style \"walking\""},
        {"a shot without a look", "makescene", edited(scene, "    look 0 3.1 0 > 0 3.7 0 ease\n", ""),
         "a shot needs an eye and a look line"},
        {"shots that jump", "makescene", edited(scene, "    eye orbit 9.4>8.5 -12>6 2.3>2.7", "    eye orbit 9.4>8.5 0>6 2.3>2.7"),
         "starts where the one before ends, but somewhere else"},
        {"an unknown light", "makescene", edited(scene, "light Hearth linear", "light Hearth lava"),
         "unknown light kind \"lava\""},
        {"stops out of order", "makegradient", "0 0 0 0\n0.5 1 1 1\n0.4 2 2 2\n1 255 255 255\n",
         "line 3: positions rise from 0 to 1"},
        {"a colour beyond 255", "makegradient", "0 0 0 0\n1 256 0 0\n", "line 2: colour values run from 0 to 255"},
    };
    for (const auto& broken : cases) {
        // The same two paths are reused by every case.
        const std::string source = (folder / "broken.source").string();
        const std::string output = (folder / "broken.out").string();
        writeFile(source, broken.source);
        // Removing the last case's output first lets the check below see only what this run wrote.
        std::remove(output.c_str());
        const ToolRun run = runTool(broken.tool + " " + source + " " + output);
        EXPECT_EQ(run.status, 1) << broken.name << ": " << run.output;
        EXPECT_NE(run.output.find(broken.message), std::string::npos) << broken.name << ": " << run.output;
        // The message must name the source file as well as the fault.
        EXPECT_NE(run.output.find("broken.source"), std::string::npos) << broken.name << ": " << run.output;
        EXPECT_FALSE(std::ifstream(output).good()) << broken.name << " left an output";
    }
}

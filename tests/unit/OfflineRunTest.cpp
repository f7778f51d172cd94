// The pieces of offline runs that need no GL: their options, the frame clock,
// the stills' frames and names, the contact sheet's layout, the benchmark's
// statistics and JSON, the live seeks' targets and the video's partial name.
#include "app/LaunchOptions.h"
#include "demo/BenchmarkRecorder.h"
#include "demo/ContactSheet.h"
#include "demo/FrameClock.h"
#include "demo/LiveControls.h"
#include "demo/LiveOverlay.h"
#include "demo/ProgressLine.h"
#include "demo/StillWriter.h"
#include "demo/VideoEncoder.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {
// The vector is taken by value, so the program name can be put first as argv[0] without touching
// the caller's list.
LaunchOptions parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "nocturne");
    return parseLaunchOptions(static_cast<int>(arguments.size()), arguments.data());
}
}

TEST(OfflineOptions, ValuesAndWhatCannotGoTogether)
{
    // Every value option is given once, together with flags. The beat list is comma separated and
    // may hold fractional beats.
    LaunchOptions options = parse({"--capture", "a.mp4", "--fps", "30", "--video-codec", "libx265", "--audio-codec",
                                   "libopus", "--stills", "s", "--still-beats", "8,16,40.5", "--end", "48",
                                   "--benchmark", "--benchmark-json", "b.json", "--no-fades"});
    ASSERT_TRUE(options.error.empty()) << options.error;
    EXPECT_TRUE(options.offline());
    EXPECT_EQ(*options.capture, "a.mp4");
    EXPECT_EQ(options.framesPerSecond, 30);
    EXPECT_EQ(options.videoCodec, "libx265");
    EXPECT_EQ(options.audioCodec, "libopus");
    EXPECT_EQ(*options.stills, "s");
    EXPECT_EQ(options.stillBeats, (std::vector<float>{8.0f, 16.0f, 40.5f}));
    EXPECT_EQ(*options.endBeat, 48.0f);
    EXPECT_TRUE(options.benchmark && options.noFades);
    EXPECT_EQ(options.benchmarkJson, "b.json");
    EXPECT_FALSE(parse({"--live"}).offline());

    // Each case must produce an error: a value left out, fps 0 or 241 (30 passes), a non-number, a
    // zero interval, an empty or negative beat, still beats without a stills folder, an end of 0
    // or before the start, looping while capturing, and benchmark with live.
    const std::vector<std::vector<const char*>> refused = {
        {"--capture"}, {"--fps", "0"}, {"--fps", "241"}, {"--fps", "sixty"}, {"--still-every", "0"},
        {"--stills", "s", "--still-beats", "8,,16"}, {"--stills", "s", "--still-beats", "-4"},
        {"--still-beats", "8"}, {"--end", "0"}, {"--start", "16", "--end", "8"},
        {"--capture", "a.mp4", "--loop", "0:8"}, {"--benchmark", "--live"}, {"--video-codec"},
    };
    for (const auto& arguments : refused)
        EXPECT_FALSE(parse(arguments).error.empty()) << arguments.front() << " " << arguments.back();
}

// 160 bpm at 30 frames a second: a beat is 11.25 frames.
TEST(FrameClock, FramesAndBeats)
{
    // Eight beats at 11.25 frames each give 90 frames. Eight beats at 160 bpm last 3 s, and so
    // does the time before beat 8. Frame 45 is 45 / 11.25 = 4 beats past 8. Beat 12.05 falls at
    // frame 45.56, which rounds up to 46.
    const FrameClock clock(8.0f, 16.0f, 30, 160);
    EXPECT_EQ(clock.frameCount(), 90u);
    EXPECT_DOUBLE_EQ(clock.durationSeconds(), 3.0);
    EXPECT_DOUBLE_EQ(clock.startSeconds(), 3.0);
    EXPECT_FLOAT_EQ(clock.beatOfFrame(0), 8.0f);
    EXPECT_FLOAT_EQ(clock.beatOfFrame(45), 12.0f);
    EXPECT_EQ(clock.frameOfBeat(12.0f), 45);
    // Between frames: the first frame at or after the beat.
    EXPECT_EQ(clock.frameOfBeat(12.05f), 46);
    EXPECT_LT(clock.frameOfBeat(7.0f), 0);
    // A stretch that is not a whole number of frames ends on the last frame below it.
    const FrameClock odd(0.0f, 1.0f, 30, 160);
    // One beat is 11.25 frames, which becomes 12 frames; the last, frame 11, lies at about beat
    // 0.98.
    EXPECT_EQ(odd.frameCount(), 12u);
    EXPECT_LT(odd.beatOfFrame(11), 1.0f);
    EXPECT_EQ(FrameClock(4.0f, 4.0f, 30, 160).frameCount(), 0u);
}

TEST(StillWriter, FramesNamesAndWhatItWrites)
{
    const FrameClock clock(0.0f, 64.0f, 30, 160);
    // Beat 64 is left out because it is the end of the clock.
    EXPECT_EQ(StillWriter::everyBeats(clock, 16.0f), (std::vector<float>{0.0f, 16.0f, 32.0f, 48.0f}));
    EXPECT_EQ(StillWriter::fileNameOf(16.0f), "beat-016.png");
    // Whole beats get three padded digits; other beats also get two decimals.
    EXPECT_EQ(StillWriter::fileNameOf(40.5f), "beat-040.50.png");

    TempDir folder;
    TestLog log;
    StillWriter writer;
    // The beats 12, 4 and 12 become 4 and 12, which fall on frames 4 × 11.25 = 45 and 12 × 11.25 =
    // 135.
    ASSERT_TRUE(writer.open((folder / "stills").string(), {12.0f, 4.0f, 12.0f}, clock));
    ASSERT_EQ(writer.stills().size(), 2u) << "sorted, each beat once";
    EXPECT_EQ(writer.stills()[0].frame, 45u);
    EXPECT_EQ(writer.stills()[1].frame, 135u);
    EXPECT_TRUE(writer.wants(45) && !writer.wants(46));
    // The frame is 8 × 6 pixels of 4 bytes each. Frame 45 is beat 4, which gives the file
    // beat-004.png. finish still succeeds and writes the contact sheet even though the still at
    // frame 135 was never given.
    std::vector<uint8_t> frame(8 * 6 * 4, 200);
    EXPECT_TRUE(writer.write(45, frame, 8, 6));
    EXPECT_TRUE(writer.finish());
    EXPECT_TRUE(std::filesystem::exists(folder / "stills/beat-004.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "stills/contact-sheet.png"));

    // A folder under a file cannot be made: one line, and false.
    std::ofstream(folder / "file") << "x";
    StillWriter refused;
    EXPECT_FALSE(refused.open((folder / "file/stills").string(), {0.0f}, clock));
    EXPECT_EQ(refused.error().rfind("Cannot make the folder for stills ", 0), 0u) << refused.error();
}

TEST(ContactSheet, RowsOfThumbnailsWithTheirLabels)
{
    ContactSheet sheet;
    // Five 640 x 360 frames, each one grey: thumbnails of 320 x 180, four a row.
    for (int i = 0; i < 5; ++i)
        sheet.add(std::vector<uint8_t>(640 * 360 * 4, uint8_t(40 * i + 40)), 640, 360, "beat " + std::to_string(i));
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = sheet.compose(width, height);
    // Thumbnails are half the size of the 640 × 360 frames and sit four to a row, with a 4-pixel
    // border and gap and an 18-pixel label band under each. Five frames need two rows, so the
    // sheet is 1300 × 408. The lambda reads the red byte of the RGB result.
    EXPECT_EQ(width, 4 + 4 * (320 + 4));
    EXPECT_EQ(height, 4 + 2 * (180 + 18 + 4));
    auto at = [&](int x, int y) { return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; };
    EXPECT_EQ(at(4 + 160, 4 + 90), 40);                   // the first, top left
    // Frames are grey at 40, 80, 120, 160 and 200. The fourth, 160, starts 3 × 324 pixels in, and
    // the second row starts 180 + 18 + 4 = 202 pixels lower. The empty cell shows the background
    // value of 24.
    EXPECT_EQ(at(4 + 3 * 324 + 160, 4 + 90), 160);        // the fourth, top right
    EXPECT_EQ(at(4 + 160, 4 + 202 + 90), 200);            // the fifth, below the first
    EXPECT_EQ(at(4 + 324 + 160, 4 + 202 + 90), 24);       // nothing beside it
    // The label is drawn in the band under its picture.
    int lit = 0;
    for (int y = 4 + 180; y < 4 + 198; ++y)
        for (int x = 4; x < 4 + 100; ++x)
            lit += at(x, y) == 220;
    EXPECT_GT(lit, 20);
}

TEST(BenchmarkRecorder, StatisticsTableAndJson)
{
    // The values are unsorted on purpose. Their mean is 10 / 4 = 2.5, and with only four samples
    // the 95th percentile equals the worst value, 4.
    const auto s = BenchmarkRecorder::statistics({4.0f, 1.0f, 2.0f, 3.0f});
    EXPECT_DOUBLE_EQ(s.mean, 2.5);
    EXPECT_DOUBLE_EQ(s.p95, 4.0);
    EXPECT_DOUBLE_EQ(s.worst, 4.0);

    BenchmarkRecorder recorder;
    recorder.setDescription(320, 180, 30, 0.0f, 8.0f, false);
    for (const char* run : {"render", "render + capture"}) {
        recorder.beginRun(run);
        for (int frame = 0; frame < 20; ++frame) {
            PassProfiler::FrameTimes times;
            times.frame = uint64_t(frame);
            // "lights" twice a frame: one row with their sum.
            times.passes = {{"gbuffer", 0, 2.0, 0.1}, {"lights", 0, 1.0, 0.1}, {"lights", 0, 0.5, 0.1}};
            recorder.addPassTimes(times);
            GLCallCounts calls;
            calls.draws = 3;
            calls.uniforms = 5;
            // Each frame makes 3 draws, 0 clears and 5 uniform calls, which the table sums to 8.
            recorder.addFrame(0.004, 0.001, calls);
        }
        // The first run takes 1 s for 20 frames, which is 20 frames a second. The second takes 1.2
        // s, which gives the 1.20 time ratio against the first run.
        recorder.endRun(std::string(run) == "render" ? 1.0 : 1.2);
    }
    ASSERT_EQ(recorder.runs().size(), 2u);
    const auto& passes = recorder.runs()[0].passes;
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_FLOAT_EQ(BenchmarkRecorder::statistics(passes[1].gpu).mean, 1.5f);
    const std::string table = recorder.table();
    EXPECT_NE(table.find("render: 20 frames of 320 x 180 in 1.00 s, 20.0 frames per second"), std::string::npos)
        << table;
    EXPECT_NE(table.find("3.0 draws, 0.0 clears, 5.0 uniforms, 8.0 in all"), std::string::npos) << table;
    EXPECT_NE(table.find("render + capture takes 1.20 x the time of render"), std::string::npos) << table;
    const std::string json = recorder.json();
    EXPECT_NE(json.find("\"time_ratio\": 1.2000"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\": \"lights\", \"depth\": 0, \"gpu_ms\": {\"mean\": 1.5000"), std::string::npos) << json;
}

TEST(LiveControls, KeysSeekTargetsAndTheOverlaysBar)
{
    EXPECT_EQ(LiveControls::requestOf(' ').action, LiveControls::Action::Pause);
    EXPECT_EQ(LiveControls::requestOf(275).beats, 4.0f);   // right
    EXPECT_EQ(LiveControls::requestOf(276).beats, -4.0f);  // left
    EXPECT_EQ(LiveControls::requestOf(273).beats, 32.0f);  // up
    EXPECT_EQ(LiveControls::requestOf(274).beats, -32.0f); // down
    EXPECT_EQ(LiveControls::requestOf(286).action, LiveControls::Action::Reload); // F5
    EXPECT_EQ(LiveControls::requestOf('x').action, LiveControls::Action::None);
    // Never before the start, never within the last bar of what can be played.
    EXPECT_EQ(LiveControls::seekTarget(10.0f, 4.0f, 64.0f), 14.0f);
    EXPECT_EQ(LiveControls::seekTarget(2.0f, -32.0f, 64.0f), 0.0f);
    EXPECT_EQ(LiveControls::seekTarget(50.0f, 32.0f, 64.0f), 60.0f);
    EXPECT_EQ(LiveControls::seekTarget(1.0f, 4.0f, 2.0f), 0.0f);
    // Bars are 4 beats and both numbers count from 1. Beat 9.5 lies in bar 9.5 / 4 = 2.4, so bar
    // 3, and 1.5 beats into it, so beat 2.
    EXPECT_EQ(LiveOverlay::barText(9.5f), "bar 3, beat 2");
    EXPECT_EQ(LiveOverlay::barText(0.0f), "bar 1, beat 1");
}

TEST(VideoEncoder, PartialNameAndProgress)
{
    // The ".partial" part goes before the extension. A name without an extension only gets it
    // appended.
    EXPECT_EQ(VideoEncoder::partialPathOf("capture/nocturne.mp4"), "capture/nocturne.partial.mp4");
    EXPECT_EQ(VideoEncoder::partialPathOf("clip"), "clip.partial");
    // 180 of 720 frames and 16 of 64 beats are both 25%. 180 frames in 2.0 s is 90 frames a
    // second, so the remaining 540 frames take 6 s.
    EXPECT_EQ(ProgressLine::describe(16.0f, 64.0f, 180, 720, 2.0), "beat 16.0 / 64   25%  90.0 fps  0:06 left");
}

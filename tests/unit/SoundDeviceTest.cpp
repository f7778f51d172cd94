// The sound device on the real audio layer: the silent fallback and its log
// line, real-time consumption, SDL's output path, and songs it refuses.
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/Song.h"
#include "audio/SoundDevice.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Interleaved stereo that counts its own frames: left holds i mod 30000 and right holds i / 30000,
// so right * 30000 + left gives i back; frame 45000, for example, is stored as 15000 and 1. Frame
// 0 is two zeros, the same as silence.
std::vector<int16_t> countingPcm(int64_t frames)
{
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        pcm[size_t(2 * i)] = int16_t(i % 30000);
        pcm[size_t(2 * i + 1)] = int16_t(i / 30000);
    }
    return pcm;
}

// Counts the log lines that begin with prefix, since rfind from position 0 matches only at the
// start. Callers expect exactly one, so a missing message and a repeated one both fail.
int countLinesStartingWith(const TestLog& log, const std::string& prefix)
{
    auto lines = log.lines();
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}
}

TEST(SoundDevice, WithoutAnOutputDeviceItPlaysSilentlyAndSaysSoOnce)
{
    // Each driver is paired with the start of its expected log line. The failing driver's line is
    // only a prefix because SDL's own error text follows it.
    const std::pair<const char*, const char*> cases[] = {
        {"dummy", "No audio output device (dummy audio driver): playing on a silent output"},
        {"no-such-driver", "No audio output device (SDL_InitSubSystem(SDL_INIT_AUDIO) failed: "},
    };
    for (const auto& [driver, line] : cases) {
        TestLog log;
        // The driver is chosen through the environment before the device is made, because SDL
        // reads it when its audio is initialised.
        setenv("SDL_AUDIODRIVER", driver, 1);
        Ref<SoundDevice> device(new SoundDevice());
        ASSERT_TRUE(device->initialise()) << driver;
        EXPECT_TRUE(device->isInitialised());
        EXPECT_TRUE(device->audio().isSilent());
        EXPECT_EQ(device->audio().rate(), 44100);
        // One buffer of 1024 frames at 44100 Hz, rounded up.
        EXPECT_EQ(device->latency(), 24u);
        EXPECT_EQ(countLinesStartingWith(log, line), 1) << log.text();
        // The whole log is that one line, so the fallback writes nothing else.
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
    }
}

TEST(SoundDevice, SilentOutputConsumesInRealTimeAndNeverRunsAhead)
{
    TestLog log;
    TempDir dir;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Ref<SoundDevice> device(new SoundDevice());
    ASSERT_TRUE(device->initialise());
    writeBytes(dir / "tone.wav", encodeWave(synthesizeTone(440.0, 3.0, 44100), 2, 44100));
    Ref<Song> song = device->loadSong(dir / "tone.wav");
    ASSERT_TRUE(song);
    AudioStream& stream = song->stream();
    Clock::time_point started = Clock::now();
    // The clock starts before play, so elapsed is never less than the time since play and the
    // bound below errs toward passing.
    ASSERT_TRUE(stream.play(true));
    int64_t last = 0;
    while (Clock::now() - started < std::chrono::milliseconds(400)) {
        int64_t position = stream.positionBytes();
        double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        // Positions only grow here: 400 ms of a 3 s tone never reaches the end, so the looping
        // play cannot wrap.
        ASSERT_GE(position, last);
        // What was handed is at most one buffer ahead of the wall clock.
        ASSERT_LE(stream.bytesToSeconds(position), elapsed + 1024.0 / 44100.0);
        last = position;
        device->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // At least 0.1 s must have been consumed in the 400 ms, so an output that stalls also fails.
    EXPECT_GT(stream.bytesToSeconds(last), 0.1);
}

TEST(SoundDevice, SdlOutputDeliversTheStreamFrameByFrame)
{
    // SDL's disk driver is a real SDL output that writes what it is given.
    TestLog log;
    TempDir dir;
    std::string output = (dir / "output.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    writeBytes(dir / "count.wav", encodeWave(countingPcm(44100), 2, 44100));
    {
        Ref<SoundDevice> device(new SoundDevice());
        ASSERT_TRUE(device->initialise());
        EXPECT_FALSE(device->audio().isSilent());
        EXPECT_TRUE(log.lines().empty()) << log.text();
        Ref<Song> song = device->loadSong(dir / "count.wav");
        ASSERT_TRUE(song);
        song->stream().play(true);
        Clock::time_point started = Clock::now();
        // Waits until 0.2 s of the stream has been handed out, giving up after 10 s so that a
        // stalled output cannot hang the test.
        while (song->stream().bytesToSeconds(song->stream().positionBytes()) < 0.2 &&
               Clock::now() - started < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Unset so that later device tests do not write to this file.
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream file(output, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    auto frame = [&](size_t i) { return int64_t(pcm[2 * i + 1]) * 30000 + pcm[2 * i]; };
    // Output may begin with silence, which reads as frame 0, so the check starts at the first
    // frame that reads 1. From there 4096 frames, about 93 ms, must count 1, 2, 3 and on, with
    // none dropped, repeated or reordered.
    size_t first = 0;
    while (first < pcm.size() / 2 && frame(first) != 1)
        ++first;
    ASSERT_GE(pcm.size() / 2, first + 4096) << "too little was written";
    for (size_t i = first; i < first + 4096; ++i)
        ASSERT_EQ(frame(i), int64_t(i - first + 1)) << i;
}

TEST(SoundDevice, RefusedSongsGiveNullAndALogLine)
{
    TestLog log;
    TempDir dir;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Ref<SoundDevice> idle(new SoundDevice());
    writeBytes(dir / "tone.wav", encodeWave(synthesizeTone(440.0, 0.5, 44100), 2, 44100));
    // A device that was never initialised refuses to open a song and logs why.
    EXPECT_FALSE(idle->loadSong(dir / "tone.wav"));
    EXPECT_TRUE(log.contains("Unable to open stream \"" + (dir / "tone.wav").string() + "\": no audio output"));

    Ref<SoundDevice> device(new SoundDevice());
    ASSERT_TRUE(device->initialise());
    std::vector<uint8_t> ogg = encodeOggVorbis(synthesizeTone(440.0, 1.0, 44100), 2, 44100);
    std::vector<uint8_t> truncated(ogg.begin(), ogg.begin() + std::ptrdiff_t(ogg.size() * 2 / 3));
    std::vector<uint8_t> corrupt = ogg;
    // Flips bits in 120 bytes from offset 4 on, damaging the start of the stream.
    for (size_t i = 0; i < 120 && i < corrupt.size(); ++i)
        corrupt[i + 4] ^= 0xA5;
    writeBytes(dir / "truncated.ogg", truncated);
    writeBytes(dir / "corrupt.ogg", corrupt);
    writeBytes(dir / "empty.ogg", {});
    // The corrupt file's reason is empty, so only the prefix up to ": " is checked for it.
    const std::pair<std::string, std::string> cases[] = {
        {"missing.ogg", "cannot open file"},
        {"truncated.ogg", "truncated Ogg file (no final page)"},
        {"corrupt.ogg", ""},
        {"empty.ogg", "empty file"},
    };
    for (const auto& [name, reason] : cases) {
        std::string path = (dir / name).string();
        EXPECT_FALSE(device->loadSong(path)) << name;
        std::string prefix = "Unable to open stream \"" + path + "\": " + reason;
        // Each path is different, so exactly one line per case starts with its prefix.
        EXPECT_EQ(countLinesStartingWith(log, prefix), 1) << log.text();
    }
}

TEST(SoundDevice, SongOutlivingItsDeviceIsHarmless)
{
    TestLog log;
    TempDir dir;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    writeBytes(dir / "tone.wav", encodeWave(synthesizeTone(440.0, 1.0, 44100), 2, 44100));
    Ref<SoundDevice> device(new SoundDevice());
    ASSERT_TRUE(device->initialise());
    Ref<Song> song = device->loadSong(dir / "tone.wav");
    ASSERT_TRUE(song);
    song->setTempo(120);
    device->playSong(*song, 0.0f, 0.0f, false);
    // The song outlives the device it came from: play then reports failure, reading music time
    // still goes on, and setting a position still succeeds.
    device.reset();
    EXPECT_FALSE(song->stream().play(true));
    song->updateMusicTime();
    EXPECT_TRUE(song->stream().setPositionBytes(0));
}

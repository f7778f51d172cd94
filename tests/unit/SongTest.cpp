// Songs on the real audio layer with its silent output: tempo, music time,
// loops with their clamping, and playback from a start beat.
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/Song.h"
#include "audio/SoundDevice.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int64_t B = AudioStream::FRAME_BYTES;

class SongTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        device = Ref<SoundDevice>(new SoundDevice());
        ASSERT_TRUE(device->initialise());
    }

    // A tone of the given length, as Ogg Vorbis or WAVE, loaded at bpm 120.
    Ref<Song> load(double seconds, bool ogg = true)
    {
        std::string path = (dir / (std::to_string(seconds) + (ogg ? ".ogg" : ".wav"))).string();
        if (!std::filesystem::exists(path)) {
            std::vector<int16_t> pcm = synthesizeTone(440.0, seconds, 44100, 0.3f);
            writeBytes(path, ogg ? encodeOggVorbis(pcm, 2, 44100) : encodeWave(pcm, 2, 44100));
        }
        Ref<Song> song = device->loadSong(path);
        EXPECT_TRUE(song);
        if (song)
            song->setTempo(120);
        return song;
    }

    TestLog log;
    TempDir dir;
    Ref<SoundDevice> device;
};

double seconds(Song& song, int64_t bytes)
{
    return song.stream().bytesToSeconds(bytes);
}
}

TEST_F(SongTest, LoadedSongTakesTheDeviceLatencyAndTempo)
{
    Ref<Song> song = load(1.0);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->latency(), device->latency());
    EXPECT_EQ(song->stream().lengthBytes(), 44100 * B);
    EXPECT_EQ(song->bpm(), 120);
    EXPECT_EQ(song->beatsPerMillisecond(), 120.0f * 0.016666668f * 0.001f);
    EXPECT_FLOAT_EQ(song->beatsPerMillisecond(), 0.002f);
    EXPECT_EQ(song->beat(), 0.0f);
    EXPECT_EQ(song->beatFraction(), 0.0f);
    EXPECT_EQ(song->nextBeat(), 1.0f);
    EXPECT_EQ(song->loopSync(), 0u);
    EXPECT_EQ(song->startPosition(), 0);
}

TEST_F(SongTest, MusicTimeIsThePositionHeardInBeats)
{
    Ref<Song> song = load(3.0, false);
    ASSERT_TRUE(song);
    struct Case {
        uint32_t latency;
        double position;
        float beat;
    };
    const Case cases[] = {
        {0, 1.5, 3.0f},     // 1.5 s heard at 120 bpm
        {100, 1.6, 3.0f},   // the same 1.5 s heard behind 100 ms of latency
        {100, 0.05, -0.1f}, // before the latency has passed: a negative beat
        {24, 0.0, -0.048f},
    };
    for (const Case& c : cases) {
        song->setLatency(c.latency);
        ASSERT_TRUE(song->stream().setPositionBytes(song->stream().secondsToBytes(c.position)));
        float beat = song->updateMusicTime();
        EXPECT_FLOAT_EQ(beat, c.beat) << c.position;
        EXPECT_EQ(song->beat(), beat);
        EXPECT_FLOAT_EQ(song->nextBeat(), beat + 0.002f);
        EXPECT_NEAR(song->beatFraction(), beat - std::floor(beat), 1e-6);
    }
    song->setLatency(0);
    song->stream().setPositionBytes(song->stream().secondsToBytes(1.5));
    song->updateMusicTime();
    EXPECT_NEAR(song->beatFraction(), 0.0f, 1e-6);
}

TEST_F(SongTest, LoopKeepsPlaybackBetweenItsBeats)
{
    Ref<Song> song = load(4.0);
    ASSERT_TRUE(song);
    // Beats 2 to 4 at 120 bpm: from 1 s to 2 s.
    device->playSong(*song, 2.0f, 4.0f, true);
    EXPECT_EQ(song->loopStart(), 44100 * B);
    EXPECT_EQ(song->loopEnd(), 88200 * B);
    EXPECT_NE(song->loopSync(), 0u);
    EXPECT_EQ(song->startPosition(), 0);
    double lowest = 10, highest = 0;
    int jumps = 0;
    int64_t last = song->stream().positionBytes();
    Clock::time_point started = Clock::now();
    while (Clock::now() - started < std::chrono::seconds(3)) {
        int64_t position = song->stream().positionBytes();
        lowest = std::min(lowest, seconds(*song, position));
        highest = std::max(highest, seconds(*song, position));
        jumps += position < last;
        last = position;
        device->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(lowest, 1.0);
    EXPECT_LT(highest, 2.0);
    EXPECT_GT(highest, 1.9);
    EXPECT_GE(jumps, 1); // 3 s of play go round the 1 s loop at least twice
    EXPECT_LE(jumps, 3);
}

TEST_F(SongTest, LoopEndsAreClampedToTheSong)
{
    Ref<Song> song = load(2.0, false); // 4 beats at 120 bpm
    ASSERT_TRUE(song);
    struct Case {
        float start, end;
        int64_t loopStart, loopEnd;
    };
    const Case cases[] = {
        {1.0f, 3.0f, 22050 * B, 66150 * B},
        {1.0f, 10.0f, 22050 * B, 88200 * B}, // the end beyond the song: its length
        {6.0f, 10.0f, 0, 88200 * B},         // the start beyond it: 0
        {-3.0f, 2.0f, 0, 44100 * B},
    };
    uint32_t previous = 0;
    for (const Case& c : cases) {
        song->setLoop(c.start, c.end);
        EXPECT_EQ(song->loopStart(), c.loopStart) << c.start << ".." << c.end;
        EXPECT_EQ(song->loopEnd(), c.loopEnd) << c.start << ".." << c.end;
        EXPECT_EQ(song->stream().positionBytes(), c.loopStart);
        EXPECT_TRUE(song->stream().isLooping());
        // The earlier sync was removed, not left to fire as well.
        EXPECT_NE(song->loopSync(), 0u);
        if (previous != 0) {
            EXPECT_FALSE(song->stream().removeSync(previous));
        }
        previous = song->loopSync();
    }
}

TEST_F(SongTest, PlaybackStartsAtTheStartBeatWithItsLoop)
{
    Ref<Song> song = load(20.0, false);
    ASSERT_TRUE(song);
    // Start 16, stop 32 at 120 bpm: from 8 s, looping back there from 16 s.
    device->playSong(*song, 16.0f, 32.0f, true);
    EXPECT_EQ(song->loopStart(), 8 * 44100 * B);
    EXPECT_EQ(song->loopEnd(), 16 * 44100 * B);
    EXPECT_EQ(song->startPosition(), 0); // zeroed by the loop
    EXPECT_GE(song->stream().positionBytes(), 8 * 44100 * B);
    EXPECT_TRUE(song->stream().isPlaying());

    struct Case {
        float start, end;
        bool looping;
        int64_t startPosition;
        bool loop;
    };
    const Case cases[] = {
        {16.0f, 32.0f, false, 8 * 44100 * B, false}, // no looping: the start position stays
        {16.0f, 8.0f, true, 8 * 44100 * B, false},   // an end before the start sets no loop
        {0.0f, 32.0f, true, 0, false},               // a loop from beat 0 is never set up
        {100.0f, 120.0f, true, 0, true},             // start beyond the song: no start, loop clamped
    };
    for (const Case& c : cases) {
        Ref<Song> fresh = load(20.0, false);
        ASSERT_TRUE(fresh);
        device->playSong(*fresh, c.start, c.end, c.looping);
        EXPECT_EQ(fresh->startPosition(), c.startPosition) << c.start << ".." << c.end;
        EXPECT_EQ(fresh->loopSync() != 0, c.loop) << c.start << ".." << c.end;
        EXPECT_EQ(fresh->stream().isLooping(), c.loop) << c.start << ".." << c.end;
    }
}

// What is heard is what the output plays, at the time it plays it: a track
// whose samples count their own frames tells, buffer by buffer, which frame
// the silent output plays when. Music time read on the wall clock must be
// that frame, within a millisecond.
TEST_F(SongTest, MusicTimeIsWhatTheOutputPlaysAtThatMoment)
{
    constexpr int RATE = 44100;
    std::vector<int16_t> counting(size_t(RATE) * 3 * 2);
    // Frame i holds i + 1, so that silence (0) is told from the first frame.
    for (size_t i = 0; i < counting.size() / 2; ++i) {
        counting[2 * i] = int16_t((i + 1) % 30000);
        counting[2 * i + 1] = int16_t((i + 1) / 30000);
    }
    writeBytes(dir / "count.wav", encodeWave(counting, 2, RATE));
    Ref<Song> song = device->loadSong(dir / "count.wav");
    ASSERT_TRUE(song);
    song->setTempo(120); // two beats a second

    struct Played {
        Clock::time_point heard;
        int64_t frame; // -1 for silence
        int frames;
    };
    std::mutex guard;
    std::vector<Played> played;
    played.reserve(200);
    ASSERT_TRUE(device->audio().setMonitor([&](const int16_t* stereo, int frames, Clock::time_point heard) {
        std::lock_guard lock(guard);
        if (played.size() < played.capacity())
            played.push_back({heard, int64_t(stereo[1]) * 30000 + stereo[0] - 1, frames});
    }));

    struct Reading {
        Clock::time_point at;
        float beat;
    };
    std::vector<Reading> readings;
    device->playSong(*song, 0.0f, 0.0f, false);
    Clock::time_point started = Clock::now();
    while (Clock::now() - started < std::chrono::milliseconds(1500)) {
        Clock::time_point before = Clock::now();
        float beat = song->updateMusicTime();
        Clock::time_point after = Clock::now();
        // A reading the scheduler interrupted cannot be placed on the clock.
        if (after - before < std::chrono::microseconds(100))
            readings.push_back({before + (after - before) / 2, beat});
        device->update();
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
    device->audio().setMonitor({});

    std::lock_guard lock(guard);
    int compared = 0;
    double worst = 0.0;
    for (const Reading& reading : readings) {
        // The frame heard at that moment: from the last buffer begun by then.
        const Played* now = nullptr;
        for (const Played& buffer : played)
            if (buffer.heard <= reading.at && buffer.frame >= 0)
                now = &buffer;
        double musicSeconds = reading.beat * 0.5;
        if (!now) {
            EXPECT_LE(musicSeconds, 0.0) << "music time ran before anything was heard";
            continue;
        }
        double into = std::chrono::duration<double>(reading.at - now->heard).count();
        double heardSeconds = (double(now->frame) + std::min(into * RATE, double(now->frames))) / RATE;
        worst = std::max(worst, std::abs(musicSeconds - heardSeconds));
        ++compared;
    }
    EXPECT_GT(compared, 200);
    EXPECT_LT(worst * 1000.0, 1.0) << "ms between music time and what was heard";
}

// Streams mixed by hand, frame by frame: syncs and loop wraps at exact
// frames, the end of a stream, rate conversion and the playback clock.
#include "audio/AudioDecoder.h"
#include "audio/AudioEncoder.h"
#include "audio/AudioMixer.h"
#include "audio/AudioStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Every frame says which it is: left = index mod 30000, right = index / 30000.
std::unique_ptr<AudioDecoder> countingDecoder(int64_t frames, int rate = 44100)
{
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        pcm[size_t(2 * i)] = int16_t(i % 30000);
        pcm[size_t(2 * i + 1)] = int16_t(i / 30000);
    }
    std::string error;
    auto decoder = AudioDecoder::openMemory(encodeWave(pcm, 2, rate), error);
    EXPECT_TRUE(decoder) << error;
    return decoder;
}

int64_t frameAt(const std::vector<int16_t>& out, size_t i)
{
    return int64_t(out[2 * i + 1]) * 30000 + out[2 * i];
}

struct Rig {
    explicit Rig(int64_t frames, int rate = 44100)
        : mixer(std::make_shared<AudioMixer>(1024))
        , stream(std::make_shared<AudioStream>(countingDecoder(frames, rate), 44100, mixer))
    {
    }
    // Mixes one buffer as if handed to the device at when.
    std::vector<int16_t> mix(int frames, Clock::time_point when = Clock::now())
    {
        std::vector<int16_t> out(size_t(frames) * 2);
        mixer->mix(out.data(), frames, when);
        return out;
    }
    std::shared_ptr<AudioMixer> mixer;
    std::shared_ptr<AudioStream> stream;
};

struct Jump {
    int64_t to;
    int fired = 0;
};

void jumpBack(uint32_t, AudioStream& stream, void* user)
{
    Jump* jump = static_cast<Jump*>(user);
    ++jump->fired;
    stream.setPositionBytes(jump->to * AudioStream::FRAME_BYTES);
}

constexpr int64_t B = AudioStream::FRAME_BYTES;
}

TEST(AudioStream, BytesAndSecondsConvertExactly)
{
    Rig rig(44100 * 3);
    AudioStream& s = *rig.stream;
    EXPECT_EQ(s.lengthBytes(), 44100 * 3 * B);
    EXPECT_DOUBLE_EQ(s.bytesToSeconds(66150 * B), 1.5);
    EXPECT_EQ(s.secondsToBytes(1.5), 66150 * B);
    EXPECT_EQ(s.secondsToBytes(s.bytesToSeconds(12345 * B)), 12345 * B);
    EXPECT_EQ(s.secondsToBytes(0.5 / 44100), 0); // rounds down to a whole frame
    EXPECT_EQ(s.secondsToBytes(std::nan("")), 0);
    EXPECT_GT(s.secondsToBytes(1e300), s.lengthBytes());
    EXPECT_TRUE(s.setPositionBytes(s.lengthBytes()));
    EXPECT_FALSE(s.setPositionBytes(s.lengthBytes() + B));
    EXPECT_FALSE(s.setPositionBytes(-B));
    EXPECT_TRUE(s.setPositionBytes(1000 * B + 3)); // a partial frame counts down
    EXPECT_EQ(s.positionBytes(), 1000 * B);
}

TEST(AudioStream, SyncJumpsBackAtTheExactFrame)
{
    Rig rig(20000);
    Jump jump{1000};
    ASSERT_NE(rig.stream->setPositionSync(3000 * B, jumpBack, &jump), 0u);
    ASSERT_TRUE(rig.stream->play(true));
    // 3000 is not a multiple of the buffer: the jump lands inside a mix.
    std::vector<int64_t> heard;
    for (int i = 0; i < 8; ++i) {
        std::vector<int16_t> out = rig.mix(1024);
        for (size_t f = 0; f < 1024; ++f)
            heard.push_back(frameAt(out, f));
    }
    EXPECT_EQ(jump.fired, 3);
    for (size_t i = 1; i < heard.size(); ++i) {
        if (heard[i - 1] == 2999)
            EXPECT_EQ(heard[i], 1000) << "at output frame " << i;
        else
            EXPECT_EQ(heard[i], heard[i - 1] + 1) << "at output frame " << i;
    }
}

TEST(AudioStream, SyncAtTheEndOfABufferFiresBeforeTheClockCanShowIt)
{
    // The loop end falls exactly on a buffer's end: the jump is made within
    // that mix, so the position never reads the loop end itself.
    Rig rig(8192);
    Jump jump{100};
    rig.stream->setPositionSync(2048 * B, jumpBack, &jump);
    rig.stream->play(true);
    rig.mix(1024);
    rig.mix(1024, Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(jump.fired, 1);
    EXPECT_EQ(rig.stream->positionBytes(), 100 * B);
    std::vector<int16_t> out = rig.mix(1024);
    EXPECT_EQ(frameAt(out, 0), 100);
}

TEST(AudioStream, RemovedSyncNoLongerFires)
{
    Rig rig(8192);
    Jump jump{0};
    uint32_t sync = rig.stream->setPositionSync(500 * B, jumpBack, &jump);
    EXPECT_TRUE(rig.stream->removeSync(sync));
    EXPECT_FALSE(rig.stream->removeSync(sync));
    rig.stream->play(true);
    std::vector<int16_t> out = rig.mix(1024);
    EXPECT_EQ(jump.fired, 0);
    EXPECT_EQ(frameAt(out, 1023), 1023);
    EXPECT_EQ(rig.stream->setPositionSync(8193 * B, jumpBack, &jump), 0u);
    EXPECT_EQ(rig.stream->setPositionSync(0, nullptr, &jump), 0u);
}

TEST(AudioStream, SyncJumpingToItsOwnFrameDoesNotHang)
{
    Rig rig(4096);
    Jump jump{1500};
    rig.stream->setPositionSync(1500 * B, jumpBack, &jump);
    rig.stream->play(true);
    std::vector<int16_t> out = rig.mix(2048);
    EXPECT_EQ(jump.fired, 1);
    EXPECT_EQ(frameAt(out, 1500), 1500);
    EXPECT_EQ(frameAt(out, 2047), 2047);
}

TEST(AudioStream, EndWrapsWhenLoopingElseFallsSilentAndStays)
{
    Rig looped(1500);
    looped.stream->setLooping(true);
    looped.stream->play(true);
    std::vector<int16_t> out = looped.mix(2048);
    EXPECT_EQ(frameAt(out, 1499), 1499);
    EXPECT_EQ(frameAt(out, 1500), 0);
    EXPECT_EQ(frameAt(out, 2047), 547);
    EXPECT_TRUE(looped.stream->isPlaying());

    Rig once(1500);
    once.stream->play(true);
    out = once.mix(2048, Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(frameAt(out, 1499), 1499);
    for (size_t f = 1500; f < 2048; ++f)
        ASSERT_EQ(frameAt(out, f), 0) << f;
    EXPECT_FALSE(once.stream->isPlaying());
    EXPECT_EQ(once.stream->positionBytes(), 1500 * B);
    once.mix(1024);
    EXPECT_EQ(once.stream->positionBytes(), 1500 * B);
    // A restart plays it again from the start.
    once.stream->play(true);
    out = once.mix(16);
    EXPECT_EQ(frameAt(out, 15), 15);
}

TEST(AudioStream, ClockInterpolatesFromTheMixAndStopsAtWhatWasHanded)
{
    Rig rig(44100 * 2);
    rig.stream->play(true);
    EXPECT_EQ(rig.stream->positionBytes(), 0);
    rig.stream->setPositionBytes(10000 * B);
    EXPECT_EQ(rig.stream->positionBytes(), 10000 * B);

    // Handed 10 ms ago: about 441 frames are played, at most the 1024 handed.
    rig.mix(1024, Clock::now() - std::chrono::milliseconds(10));
    int64_t frame = rig.stream->positionBytes() / B;
    EXPECT_GE(frame, 10441);
    EXPECT_LE(frame, 11024);
    // Handed a second ago: it stands at the end of what was handed.
    rig.mix(1024, Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(rig.stream->positionBytes(), 12048 * B);
    // A buffer due to play later does not count until then.
    rig.mix(1024, Clock::now() + std::chrono::milliseconds(50));
    EXPECT_EQ(rig.stream->positionBytes(), 12048 * B);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.stream->positionBytes(), 13072 * B);
    // A position set while playing replaces whatever was queued.
    rig.mix(1024, Clock::now() + std::chrono::milliseconds(50));
    rig.stream->setPositionBytes(500 * B);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.stream->positionBytes(), 500 * B);
}

TEST(AudioStream, ClockFollowsAJumpInsideABuffer)
{
    Rig rig(8192);
    Jump jump{100};
    rig.stream->setPositionSync(500 * B, jumpBack, &jump);
    rig.stream->play(true);
    rig.mix(1024, Clock::now() - std::chrono::seconds(1));
    // 500 frames up to the sync, 400 from frame 100 up to it again, then 124.
    EXPECT_EQ(jump.fired, 2);
    EXPECT_EQ(rig.stream->positionBytes(), 224 * B);
}

TEST(AudioStream, OtherRatesAreConvertedAndCountedInTheirOwnFrames)
{
    Rig rig(22050, 22050);
    EXPECT_EQ(rig.stream->rate(), 22050);
    EXPECT_DOUBLE_EQ(rig.stream->bytesToSeconds(rig.stream->lengthBytes()), 1.0);
    rig.stream->play(true);
    std::vector<int16_t> out = rig.mix(1024, Clock::now() - std::chrono::seconds(1));
    // Half as many source frames as output frames, in order.
    EXPECT_EQ(rig.stream->positionBytes(), 512 * B);
    for (size_t f = 2; f < 1024; ++f)
        ASSERT_GE(frameAt(out, f), frameAt(out, f - 1)) << f;
    EXPECT_NEAR(double(frameAt(out, 1000)), 499.0, 1.0);
}

TEST(AudioStream, PrefetchedFramesPlayInOrderAcrossSeeks)
{
    Rig rig(44100);
    rig.stream->play(true);
    rig.mixer->prefetch();
    std::vector<int16_t> out = rig.mix(1024);
    EXPECT_EQ(frameAt(out, 0), 0);
    EXPECT_EQ(frameAt(out, 1023), 1023);
    rig.stream->setPositionBytes(30000 * B);
    rig.mixer->prefetch();
    out = rig.mix(1024);
    EXPECT_EQ(frameAt(out, 0), 30000);
    EXPECT_EQ(frameAt(out, 1023), 31023);
}

TEST(AudioStream, StreamsAddUpAndClampToSixteenBits)
{
    auto mixer = std::make_shared<AudioMixer>(1024);
    std::vector<int16_t> loud(64, 30000);
    std::string error;
    for (int i = 0; i < 2; ++i) {
        auto stream = std::make_shared<AudioStream>(AudioDecoder::openMemory(encodeWave(loud, 2, 44100), error), 44100, mixer);
        stream->play(true);
    }
    EXPECT_EQ(mixer->streamCount(), 2u);
    std::vector<int16_t> out(64);
    mixer->mix(out.data(), 32, Clock::now());
    EXPECT_EQ(out[0], 32767);
}

TEST(AudioStream, FreedStreamLeavesTheMixerAndCannotPlay)
{
    Rig rig(4096);
    rig.stream->play(true);
    EXPECT_EQ(rig.mixer->streamCount(), 1u);
    rig.stream->free();
    EXPECT_EQ(rig.mixer->streamCount(), 0u);
    EXPECT_FALSE(rig.stream->play(true));
    EXPECT_FALSE(rig.stream->isPlaying());
}

// Decoding from memory: exact lengths and seeks, sample formats, and damaged
// or foreign data refused with a reason.
#include "audio/AudioDecoder.h"
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>

namespace {
std::vector<int16_t> decodeAll(AudioDecoder& decoder)
{
    // Sizes the buffer for lengthFrames plus 32 frames and asks for exactly that many, so a
    // decoder that yields more frames than it states shows up as a longer result rather than a
    // buffer overrun; the vector is then trimmed to two samples per frame actually read.
    std::vector<int16_t> pcm(size_t(decoder.lengthFrames()) * 2 + 64);
    int64_t got = decoder.read(pcm.data(), decoder.lengthFrames() + 32);
    pcm.resize(size_t(got) * 2);
    return pcm;
}

// A WAVE file with any format code, bit depth and channel count.
std::vector<uint8_t> waveWith(uint16_t format, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    // Writes value little-endian in the given number of bytes, as RIFF fields are stored; bits
    // above those bytes are dropped.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    };
    // Byte by byte: GCC 12 warns, wrongly, about a range insert into the
    // still-empty vector.
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(text[i]));
    };
    tag("RIFF");
    put(uint32_t(36 + data.size()), 4);
    tag("WAVE");
    tag("LIST"); // a chunk to skip, odd-sized with its pad byte
    put(3, 4);
    // Three payload bytes and then the zero pad, so a reader that skips only the declared size
    // lands one byte short of "fmt ".
    out.insert(out.end(), {'a', 'b', 'c', 0});
    tag("fmt ");
    // A 16-byte format body, the plain layout without an extension size.
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(22050, 4);
    // Byte rate is rate times block align; for 16-bit stereo that is 22050 * 2 * 2 = 88200.
    put(22050u * channels * bits / 8, 4);
    // Block align is one frame's bytes: 24-bit stereo gives 6, so each case's data below is
    // exactly one frame.
    put(channels * bits / 8, 2);
    put(bits, 2);
    tag("data");
    put(uint32_t(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
}

TEST(AudioDecoder, WaveRoundTripKeepsEverySample)
{
    std::vector<int16_t> pcm = synthesizeTone(440.0, 0.25, 44100);
    std::string error;
    auto decoder = AudioDecoder::openMemory(encodeWave(pcm, 2, 44100), error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->rate(), 44100);
    EXPECT_EQ(decoder->lengthFrames(), int64_t(pcm.size() / 2));
    EXPECT_EQ(decodeAll(*decoder), pcm);
    // Samples are interleaved stereo, so frame 1000's left sample is pcm[2000].
    ASSERT_TRUE(decoder->seek(1000));
    int16_t frame[2];
    ASSERT_EQ(decoder->read(frame, 1), 1);
    EXPECT_EQ(frame[0], pcm[2000]);
    // Seeking one frame past the end, or before the start, is expected to fail.
    EXPECT_FALSE(decoder->seek(decoder->lengthFrames() + 1));
    EXPECT_FALSE(decoder->seek(-1));
}

TEST(AudioDecoder, WaveSampleFormatsBecomeSixteenBitStereo)
{
    float half = 0.5f;
    uint8_t floatBytes[4];
    // The float's bytes are taken in the host's byte order; 0.5 of full scale is expected as
    // 16384.
    std::memcpy(floatBytes, &half, 4);
    struct Case {
        const char* name;
        uint16_t format, bits, channels;
        std::vector<uint8_t> data;
        int16_t left, right;
    };
    // Worked values: unsigned 8-bit 0xC0 is 192, less the 128 midpoint gives 64, shifted up 8 bits
    // gives 0x4000; little-endian 24-bit 0x123499 keeps its top two bytes 0x1234, and 0x800000
    // keeps 0x8000, which is -32768.
    const Case cases[] = {
        {"8-bit mono is doubled", 1, 8, 1, {0xC0}, 0x4000, 0x4000},
        {"16-bit stereo", 1, 16, 2, {0x34, 0x12, 0xCC, 0xED}, 0x1234, int16_t(0xEDCC)},
        {"24-bit keeps the top bytes", 1, 24, 2, {0x99, 0x34, 0x12, 0x00, 0x00, 0x80}, 0x1234, -32768},
        {"32-bit float", 3, 32, 1, {floatBytes[0], floatBytes[1], floatBytes[2], floatBytes[3]}, 16384, 16384},
        {"four channels keep the first two", 1, 16, 4, {1, 0, 2, 0, 3, 0, 4, 0}, 1, 2},
    };
    for (const Case& c : cases) {
        std::string error;
        auto decoder = AudioDecoder::openMemory(waveWith(c.format, c.bits, c.channels, c.data), error);
        ASSERT_TRUE(decoder) << c.name << ": " << error;
        EXPECT_EQ(decoder->rate(), 22050) << c.name;
        ASSERT_EQ(decoder->lengthFrames(), 1) << c.name;
        int16_t frame[2] = {};
        // Asks for four frames though the data holds one, so the read must stop at the real end.
        ASSERT_EQ(decoder->read(frame, 4), 1) << c.name;
        EXPECT_EQ(frame[0], c.left) << c.name;
        EXPECT_EQ(frame[1], c.right) << c.name;
    }
}

TEST(AudioDecoder, VorbisLengthIsExactAndSeeksLandOnTheFrame)
{
    std::vector<int16_t> pcm = synthesizeNotes({{330.0, 0.0, 2.0, 0.4f, -0.5f}, {495.0, 0.5, 1.5, 0.3f, 0.5f}}, 2.0, 44100);
    std::string error;
    auto decoder = AudioDecoder::openMemory(encodeOggVorbis(pcm, 2, 44100), error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->rate(), 44100);
    // Two seconds at 44100 Hz is exactly 88200 frames, with no padding from the codec's blocks.
    EXPECT_EQ(decoder->lengthFrames(), 88200);
    std::vector<int16_t> all = decodeAll(*decoder);
    ASSERT_EQ(all.size(), pcm.size());
    // Lossy, but a tone stays a tone: compare loosely against the source.
    double error2 = 0, signal2 = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        error2 += double(all[i] - pcm[i]) * (all[i] - pcm[i]);
        signal2 += double(pcm[i]) * pcm[i];
    }
    // Error energy below 1% of the signal energy, about 20 dB signal-to-noise.
    EXPECT_LT(error2, signal2 * 0.01);
    // The start, an arbitrary frame, exactly one second, and the last frame; at 88199 only one
    // frame remains, so the count is min(8, 1) = 1.
    for (int64_t frame : {int64_t(0), int64_t(12345), int64_t(44100), int64_t(88199)}) {
        ASSERT_TRUE(decoder->seek(frame)) << frame;
        int16_t got[2 * 8] = {};
        int64_t count = decoder->read(got, 8);
        ASSERT_EQ(count, std::min<int64_t>(8, 88200 - frame)) << frame;
        // Compared with the sequential decode, so a seek must land on the exact frame, not near
        // it.
        for (int64_t i = 0; i < count * 2; ++i)
            EXPECT_EQ(got[i], all[size_t(frame * 2 + i)]) << "frame " << frame;
    }
    // Seeking to exactly the length is accepted and leaves nothing to read.
    ASSERT_TRUE(decoder->seek(88200));
    int16_t none[2];
    EXPECT_EQ(decoder->read(none, 1), 0);
}

TEST(AudioDecoder, VorbisMonoAtItsOwnRate)
{
    std::vector<int16_t> mono(22050);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = int16_t((i % 100) * 200 - 10000);
    std::string error;
    auto decoder = AudioDecoder::openMemory(encodeOggVorbis(mono, 1, 22050), error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->rate(), 22050);
    EXPECT_EQ(decoder->lengthFrames(), 22050);
    std::vector<int16_t> all = decodeAll(*decoder);
    // Mono comes out as two equal channels, so twice the samples.
    ASSERT_EQ(all.size(), mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        ASSERT_EQ(all[2 * i], all[2 * i + 1]) << i;
}

TEST(AudioDecoder, DamagedOrForeignDataIsRefusedWithAReason)
{
    std::vector<uint8_t> ogg = encodeOggVorbis(synthesizeTone(440.0, 1.0, 44100), 2, 44100);
    std::vector<uint8_t> wave = encodeWave(synthesizeTone(440.0, 0.1, 44100), 2, 44100);
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto flipped = [](std::vector<uint8_t> bytes, size_t from, size_t count) {
        for (size_t i = from; i < from + count && i < bytes.size(); ++i)
            bytes[i] ^= 0x5A;
        return bytes;
    };
    std::vector<uint8_t> formatInData = wave;
    // Bytes 12 to 15 are the first chunk's id after the 12-byte RIFF header.
    std::memcpy(formatInData.data() + 12, "junk", 4); // the format chunk is gone
    std::vector<uint8_t> eightChannelsOfNothing = waveWith(1, 16, 8, {});
    // Format code 2 is neither plain PCM (1) nor float (3).
    std::vector<uint8_t> compressedWave = waveWith(2, 4, 1, {1, 2, 3, 4});

    // Each case must be refused and must leave a non-empty reason; losing even the final byte of
    // the Ogg data counts as damage.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"Ogg signature only", {'O', 'g', 'g', 'S'}},
        {"Ogg cut inside its headers", cut(ogg, 200)},
        {"Ogg cut inside its audio", cut(ogg, ogg.size() / 2)},
        {"Ogg cut before its last page", cut(ogg, ogg.size() - 1)},
        {"Ogg with damaged headers", flipped(ogg, 28, 40)},
        {"WAVE without format", formatInData},
        {"WAVE header only", cut(wave, 12)},
        {"WAVE with a compressed format", compressedWave},
    };
    for (const auto& [name, bytes] : cases) {
        std::string error;
        EXPECT_FALSE(AudioDecoder::openMemory(bytes, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // An empty data chunk is a valid file of no frames.
    std::string error;
    // Eight channels with no data at all is still expected to open.
    auto empty = AudioDecoder::openMemory(eightChannelsOfNothing, error);
    ASSERT_TRUE(empty) << error;
    EXPECT_EQ(empty->lengthFrames(), 0);
}

TEST(AudioDecoder, DamagedVorbisAudioDecodesWithoutFault)
{
    // Headers intact, packets garbled: decoding may give noise or stop early,
    // but never more frames than the length and never a crash.
    std::vector<uint8_t> ogg = encodeOggVorbis(synthesizeTone(440.0, 1.0, 44100), 2, 44100);
    // Garbles 64-byte blocks from a quarter of the way in, a seventh of the size apart, stopping
    // before the end; since 31 is odd and 30x + 7 is never a multiple of 256, every touched byte
    // changes.
    for (size_t at = ogg.size() / 4; at + 64 < ogg.size(); at += ogg.size() / 7)
        for (size_t i = at; i < at + 64; ++i)
            ogg[i] = uint8_t(ogg[i] * 31 + 7);
    std::string error;
    auto decoder = AudioDecoder::openMemory(ogg, error);
    // Refusal at open is an accepted outcome; otherwise the decode must stay within the stated
    // length.
    if (!decoder)
        SUCCEED() << error;
    else
        EXPECT_LE(int64_t(decodeAll(*decoder).size() / 2), decoder->lengthFrames());
}

TEST(AudioDecoder, MissingFileOrAFolderIsReported)
{
    std::string error;
    EXPECT_FALSE(AudioDecoder::openFile("/no/such/folder/song.ogg", error));
    EXPECT_EQ(error, "cannot open file");
    // A folder named as the song once asked for an allocation of 2^63 bytes.
    EXPECT_FALSE(AudioDecoder::openFile(std::filesystem::temp_directory_path().string(), error));
    EXPECT_EQ(error, "not a regular file");
}

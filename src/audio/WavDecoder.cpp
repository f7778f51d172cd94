// RIFF WAVE: walks the chunks for "fmt " and "data", then converts on read.
#include "audio/WavDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Format codes from the fmt chunk.
constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_FLOAT = 3;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr int MAX_RATE = 768000;

// Little-endian reads: bytes 0x44 0xAC give 0xAC44, which is 44100.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}

std::unique_ptr<WavDecoder> WavDecoder::open(std::vector<uint8_t> bytes, std::string& error)
{
    // Chunks start at offset 12, after the 12-byte RIFF header, which is passed over unread.
    if (bytes.size() < 12) {
        error = "WAVE header too short";
        return nullptr;
    }
    std::unique_ptr<WavDecoder> decoder(new WavDecoder());
    bool haveFormat = false;
    bool haveData = false;
    uint16_t format = 0;
    size_t dataSize = 0;
    size_t at = 12;
    // Chunk sizes come from the file: every step is checked against its end.
    while (!haveData && bytes.size() - at >= 8) {
        const uint8_t* chunk = bytes.data() + at;
        size_t size = le32(chunk + 4);
        size_t body = at + 8;
        size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The format fields fill 16 bytes, which must be both declared and actually present.
            if (size < 16 || available < 16) {
                error = "WAVE format chunk too short";
                return nullptr;
            }
            const uint8_t* f = bytes.data() + body;
            format = le16(f);
            decoder->channels = le16(f + 2);
            // Capped at MAX_RATE + 1 so the int cast cannot overflow, and the range check below
            // still rejects it.
            decoder->sampleRate = static_cast<int>(std::min<uint32_t>(le32(f + 4), MAX_RATE + 1));
            int bits = le16(f + 14);
            // An extensible header shorter than 40 bytes keeps 0xFFFE as its format and is refused
            // as unsupported.
            if (format == FORMAT_EXTENSIBLE && size >= 40 && available >= 40)
                format = le16(f + 24); // the sub-format GUID starts with the plain format code
            // Rounded up to whole bytes: 12 bits take 2 bytes and 24 bits take 3.
            decoder->bytesPerSample = (bits + 7) / 8;
            decoder->isFloat = format == FORMAT_FLOAT;
            bool supported = (format == FORMAT_PCM && bits >= 8 && bits <= 32) || (format == FORMAT_FLOAT && bits == 32);
            if (!supported) {
                error = "unsupported WAVE sample format";
                return nullptr;
            }
            if (decoder->channels < 1 || decoder->sampleRate < 1 || decoder->sampleRate > MAX_RATE) {
                error = "WAVE channel count or rate out of range";
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "WAVE data before its format";
                return nullptr;
            }
            decoder->dataOffset = body;
            // A file cut short plays what it holds.
            dataSize = std::min(size, available);
            haveData = true;
            break;
        }
        // Odd chunk sizes carry one pad byte (size 7 steps 8). A step past the end stops the walk,
        // and the missing chunk is reported below.
        size_t step = size + (size & 1);
        if (step > available)
            break;
        at = body + step;
    }
    if (!haveFormat || !haveData) {
        error = haveFormat ? "WAVE file without data" : "WAVE file without format";
        return nullptr;
    }
    // frameBytes is never zero here, because bits are at least 8 and channels at least 1. For
    // example, 1000 data bytes of 24-bit stereo make 6-byte frames and 166 frames; a trailing
    // partial frame is dropped.
    size_t frameBytes = size_t(decoder->bytesPerSample) * size_t(decoder->channels);
    decoder->frameCount = static_cast<int64_t>(dataSize / frameBytes);
    decoder->file = std::move(bytes);
    return decoder;
}

int16_t WavDecoder::sample(const uint8_t* at) const
{
    if (isFloat) {
        float value;
        std::memcpy(&value, at, 4);
        // NaN becomes silence; infinities clamp to ±32767.
        if (!(value == value))
            return 0;
        return static_cast<int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    switch (bytesPerSample) {
    // 8-bit data is unsigned: 0 maps to -32768 and 255 to 32512.
    case 1: return static_cast<int16_t>((int(at[0]) - 128) << 8);
    // Wider integer samples keep their two most significant bytes.
    default: return static_cast<int16_t>(at[bytesPerSample - 1] << 8 | at[bytesPerSample - 2]);
    }
}

int64_t WavDecoder::read(int16_t* stereo, int64_t frames)
{
    // Negative requests and reads at the end both yield 0 frames.
    int64_t count = std::clamp<int64_t>(frameCount - position, 0, std::max<int64_t>(frames, 0));
    size_t frameBytes = size_t(bytesPerSample) * size_t(channels);
    const uint8_t* from = file.data() + dataOffset + size_t(position) * frameBytes;
    // Mono is copied to both outputs. Channels past the second are skipped by stepping a whole
    // frame.
    int secondChannel = channels > 1 ? bytesPerSample : 0;
    for (int64_t i = 0; i < count; ++i, from += frameBytes) {
        stereo[2 * i] = sample(from);
        stereo[2 * i + 1] = sample(from + secondChannel);
    }
    position += count;
    return count;
}

bool WavDecoder::seek(int64_t frame)
{
    // Seeking to frameCount itself is allowed; the next read then returns 0.
    if (frame < 0 || frame > frameCount)
        return false;
    position = frame;
    return true;
}

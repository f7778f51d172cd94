// Turns an encoded music file held in memory into 16-bit stereo frames.
#pragma once

#include <cstdint>
#include <memory>
#include <ios>
#include <string>
#include <vector>

// A decoder always delivers interleaved 16-bit stereo frames at its own rate:
// mono sources are doubled, sources with more channels keep their first two.
// Its length is exact once it is open, so positions convert to bytes exactly.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    // Picks the decoder from the file's signature (Ogg Vorbis or RIFF WAVE).
    // Returns null with a reason in error for anything it cannot play.
    static std::unique_ptr<AudioDecoder> openMemory(std::vector<uint8_t> bytes, std::string& error);
    // Reads the whole file first: decoding then never waits for the disk.
    // Files are read whole before decoding; larger ones are refused.
    static constexpr std::streamoff MAX_FILE_BYTES = std::streamoff(1) << 30;
    static std::unique_ptr<AudioDecoder> openFile(const std::string& path, std::string& error);

    virtual int rate() const = 0;
    virtual int64_t lengthFrames() const = 0;
    // Fills up to frames stereo frames; returns how many it produced. Fewer
    // than asked, or 0, means the end of the stream or undecodable data.
    virtual int64_t read(int16_t* stereo, int64_t frames) = 0;
    // Moves to an exact frame in [0, length]; false leaves the position unknown
    // until the next successful seek.
    virtual bool seek(int64_t frame) = 0;
};

// Decodes Ogg Vorbis held in memory through libvorbisfile.
#pragma once

#include "audio/AudioDecoder.h"

#include <vorbis/vorbisfile.h>

class VorbisDecoder : public AudioDecoder {
public:
    // Null with a reason in error when libvorbisfile cannot open the data as
    // a seekable stream of known length and one rate.
    static std::unique_ptr<VorbisDecoder> open(std::vector<uint8_t> bytes, std::string& error);
    ~VorbisDecoder() override;
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    int rate() const override { return sampleRate; }
    int64_t lengthFrames() const override { return frameCount; }
    int64_t read(int16_t* stereo, int64_t frames) override;
    bool seek(int64_t frame) override;

    // libvorbisfile reads through these; they work on the memory below.
    size_t readBytes(void* into, size_t size);
    int seekBytes(int64_t offset, int whence);
    long tellBytes() const { return static_cast<long>(cursor); }

private:
    VorbisDecoder() = default;

    std::vector<uint8_t> file;
    size_t cursor = 0;
    OggVorbis_File vorbis{};
    bool opened = false;
    int sampleRate = 0;
    int64_t frameCount = 0;
    int64_t position = 0;
    // One packet as decoded, in its link's channel count.
    std::vector<int16_t> scratch;
    // Stereo frames decoded but not yet handed out, from pendingFrom on.
    std::vector<int16_t> pending;
    size_t pendingFrom = 0;
};

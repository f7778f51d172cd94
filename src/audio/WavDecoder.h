// Decodes RIFF WAVE files: integer PCM of 8 to 32 bits and 32-bit float.
#pragma once

#include "audio/AudioDecoder.h"

class WavDecoder : public AudioDecoder {
public:
    // Null with a reason in error when the header is not one it can play.
    static std::unique_ptr<WavDecoder> open(std::vector<uint8_t> bytes, std::string& error);

    int rate() const override { return sampleRate; }
    int64_t lengthFrames() const override { return frameCount; }
    int64_t read(int16_t* stereo, int64_t frames) override;
    bool seek(int64_t frame) override;

private:
    WavDecoder() = default;
    int16_t sample(const uint8_t* at) const;

    std::vector<uint8_t> file;
    size_t dataOffset = 0;
    int64_t frameCount = 0;
    int64_t position = 0;
    int sampleRate = 0;
    int channels = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
};

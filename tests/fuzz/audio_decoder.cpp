// Decoder entry point from memory: open, read everything, seek about, read again.
#include "audio/AudioDecoder.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto decoder = AudioDecoder::openMemory(std::vector<uint8_t>(data, data + size), error);
    if (!decoder)
        return 0;
    // Reads are bounded by the data, not by the length a header claims.
    constexpr int64_t CHUNK = 4096;
    constexpr int64_t MAX_FRAMES = int64_t(1) << 20;
    std::vector<int16_t> pcm(CHUNK * 2);
    int64_t total = 0;
    while (total < MAX_FRAMES) {
        int64_t got = decoder->read(pcm.data(), CHUNK);
        if (got < 0 || got > CHUNK || total + got > decoder->lengthFrames())
            __builtin_trap();
        if (got == 0)
            break;
        total += got;
    }
    int64_t length = decoder->lengthFrames();
    for (int64_t frame : {length / 2, int64_t(0), length, length / 3 + 1}) {
        if (decoder->seek(frame))
            decoder->read(pcm.data(), std::min<int64_t>(CHUNK, 256));
    }
    return 0;
}

// Fuzzes PNG decoding from a memory block, with and without premultiplied alpha.
#include "rend/PNGLoader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PNGLoader loader;
    // The last byte picks premultiplication so the seeds stay plain PNG files.
    loader.premultiplyAlpha = size > 0 && (data[size - 1] & 1);
    std::optional<Image> image = loader.loadImageFromMemory(data, size);
    if (image) {
        // Touch the whole block so a short allocation shows.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < image->byteCount(); ++i)
            sum = uint8_t(sum + image->pixels[i]);
    }
    return 0;
}

// Fuzzes JPEG decoding from a memory block read through the block-wise source.
#include "rend/JPEGLoader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JPEGLoader loader;
    std::optional<Image> image = loader.loadImageFromMemory(data, size, "fuzz");
    if (image) {
        // Touch the whole block so a short allocation shows.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < image->byteCount(); ++i)
            sum = uint8_t(sum + image->pixels[i]);
    }
    return 0;
}

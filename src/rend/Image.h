// A decoded image: tightly packed 8-bit pixels, bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct Image {
    // Texture format indices the decoders produce (the texture format table's
    // "red_8", "red_green_88", "rgb_888" and "rgba_8888").
    static constexpr int FORMAT_RED_8 = 0;
    static constexpr int FORMAT_RED_GREEN_88 = 1;
    static constexpr int FORMAT_RGB_888 = 2;
    static constexpr int FORMAT_RGBA_8888 = 3;

    // Decoders refuse images with more pixels than their limit before
    // allocating, so a small corrupt header cannot ask for gigabytes. By
    // default that is what a 16384 x 16384 texture holds; a loader for a
    // driver with larger textures is given its size (ImageLoader::setPixelLimit).
    static constexpr uint64_t DEFAULT_PIXEL_LIMIT = uint64_t(1) << 28;

    struct FreeDeleter {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    using Pixels = std::unique_ptr<uint8_t[], FreeDeleter>;

    // Rows of width x components bytes with no padding, the bottom row first.
    Pixels pixels;
    int width = 0;
    int height = 0;
    int components = 0;
    int format = 19;

    size_t rowBytes() const { return size_t(width) * size_t(components); }
    size_t byteCount() const { return rowBytes() * size_t(height); }
    // The pixel at column x of row y counted from the bottom.
    const uint8_t* pixel(int x, int y) const { return pixels.get() + size_t(y) * rowBytes() + size_t(x) * components; }
};

// PNG and JPEG encoding for the content tools and for image fixtures.
#pragma once

#include "rend/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ImageEncoder {

// libpng's colour types, so callers need not include png.h.
enum PNGColorType { PNG_GREY = 0, PNG_RGB = 2, PNG_PALETTE = 3, PNG_GREY_ALPHA = 4, PNG_RGBA = 6 };

struct PNGDescription {
    int width = 0;
    int height = 0;
    PNGColorType colorType = PNG_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Rows in file order (top row first), packed as the file stores them:
    // sub-byte depths several samples a byte, 16-bit samples big-endian.
    std::vector<uint8_t> rows;
    // Paletted images: RGB triples.
    std::vector<uint8_t> palette;
    // A transparency chunk: one alpha per palette entry for paletted images;
    // for grey and RGB images the key colour (one or three samples).
    std::vector<uint16_t> transparency;
};

// The encoded file, or an empty string when libpng refuses the description.
std::string encodePNG(const PNGDescription& description);

// Components 1 (grey), 3 (RGB) or 4 (CMYK); rows in file order, 8 bits each.
// Empty when libjpeg refuses the input.
std::string encodeJPEG(int width, int height, int components, const uint8_t* rowsTopFirst, int quality = 90,
                       bool progressive = false);

// A decoded image (bottom row first) written back as a file that decodes to
// the same pixels: 1-4 components as grey, grey+alpha, RGB or RGBA.
bool savePNG(const std::string& fileName, const Image& image);
// 1 or 3 components; lossy.
bool saveJPEG(const std::string& fileName, const Image& image, int quality = 90);

}

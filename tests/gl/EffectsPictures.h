// Pictures from the effects' GL tests: written as PNG files into the folder
// that NOCTURNE_PICTURES names, so a person can look at what the tests see;
// nothing is written when it is unset.
#pragma once

#include "rend/ImageEncoder.h"

#include "TestLog.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pictures {

inline bool wanted()
{
    const char* folder = std::getenv("NOCTURNE_PICTURES");
    return folder && *folder;
}

// rgb: width x height RGB bytes, top row first.
inline void write(const std::string& name, int width, int height, const std::vector<uint8_t>& rgb)
{
    if (!wanted())
        return;
    const std::filesystem::path folder(std::getenv("NOCTURNE_PICTURES"));
    std::filesystem::create_directories(folder);
    ImageEncoder::PNGDescription picture;
    picture.width = width;
    picture.height = height;
    picture.colorType = ImageEncoder::PNG_RGB;
    picture.rows = rgb;
    writeFile(folder / (name + ".png"), ImageEncoder::encodePNG(picture));
}

// [-1, 1] to [0, 255].
inline uint8_t signedByte(float value)
{
    const float scaled = (value * 0.5f + 0.5f) * 255.0f + 0.5f;
    return static_cast<uint8_t>(scaled < 0.0f ? 0.0f : (scaled > 255.0f ? 255.0f : scaled));
}

}

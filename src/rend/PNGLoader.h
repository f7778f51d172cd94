// PNG decoding on libpng from a file, a caller's stream or a memory block.
#pragma once

#include "rend/ImageLoader.h"

#include <cstdint>
#include <cstdio>
#include <istream>

class PNGLoader : public ImageLoader {
public:
    PNGLoader() : ImageLoader("png:PNG") {}

    // A missing file logs "PNG: unable to open <name>".
    std::optional<Image> loadImage(const std::string& fileName) override;
    // Never reads past size bytes: a block that ends early fails the decode.
    std::optional<Image> loadImageFromMemory(const uint8_t* data, size_t size);
    std::optional<Image> loadImageFromStream(std::istream& stream);

    Ref<Texture> loadTextureFromMemory(const uint8_t* data, size_t size) override;
    Ref<Texture> loadTextureFromStream(std::istream& stream) override;

    // Set by the content loader while it loads an image described as
    // premultiplied: colour channels become (value x alpha) >> 8.
    bool premultiplyAlpha = false;

protected:
    const char* logTag() const override { return "PNG"; }

private:
    std::optional<Image> loadImageFromFile(std::FILE* file);
};

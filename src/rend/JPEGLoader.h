// JPEG decoding on libjpeg with a file source of our own.
#pragma once

#include "rend/ImageLoader.h"

#include <cstdint>
#include <cstdio>

class JPEGLoader : public ImageLoader {
public:
    JPEGLoader() : ImageLoader("jpg:jpeg:jif:jfif") {}

    // A file that cannot be opened fails silently; a decode error logs
    // "Error while loading JPEG image <name>".
    std::optional<Image> loadImage(const std::string& fileName) override;
    // The same decode over a memory block, read block by block as a file
    // would be and never past size.
    std::optional<Image> loadImageFromMemory(const uint8_t* data, size_t size, const std::string& name = "<memory>");

    // Bytes the file source reads per fill.
    static constexpr size_t BLOCK_SIZE = 1024;

protected:
    const char* logTag() const override { return "JPEG"; }

private:
    // Reads the file when given, else the memory block.
    std::optional<Image> decode(std::FILE* file, const uint8_t* data, size_t size, const std::string& name);
};

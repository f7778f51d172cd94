// Base of the image file readers: decode to an Image, then make textures of it.
#pragma once

#include "rend/Image.h"
#include "rend/Loader.h"
#include "rend/Texture.h"
#include "rend/Texture3D.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

// "<tag>: W x H is more than the N pixels an image may have": why a decoder
// refused a picture.
void logImageTooLarge(const char* tag, uint64_t width, uint64_t height, uint64_t pixelLimit);

class ImageLoader : public Loader {
public:
    using Loader::Loader;

    // A vertical strip of equally tall slices becomes a 3D texture of
    // image height / slice height slices; none when decoding fails.
    virtual Ref<Texture3D> loadTexture3D(const std::string& fileName, int sliceHeight);
    // Decodes a file; failure is logged where it is found.
    virtual std::optional<Image> loadImage(const std::string& fileName) = 0;
    // Only loaders that can decode these sources override them; the base
    // gives none.
    virtual Ref<Texture> loadTextureFromMemory(const uint8_t* data, size_t size);
    virtual Ref<Texture> loadTextureFromStream(std::istream& stream);
    // A Texture1D for images one row tall, a Texture2D otherwise; none when
    // decoding fails.
    virtual Ref<Texture> loadTexture(const std::string& fileName);

    // Pictures of more pixels are refused, with the reason in the log,
    // before anything is allocated for them.
    void setPixelLimit(uint64_t pixels) { limit = pixels; }
    uint64_t pixelLimit() const { return limit; }

protected:
    // "JPEG" or "PNG": the start of the creation log lines.
    virtual const char* logTag() const = 0;

private:
    uint64_t limit = Image::DEFAULT_PIXEL_LIMIT;
};

// Texture loading shared by the image loaders: decode, then upload.
#include "rend/ImageLoader.h"

#include "core/Log.h"
#include "rend/TextureLoading.h"

// Decoding failure gives an empty reference. The logTag names the format in the creation log
// lines.
Ref<Texture3D> ImageLoader::loadTexture3D(const std::string& fileName, int sliceHeight)
{
    std::optional<Image> image = loadImage(fileName);
    if (!image)
        return {};
    return createTexture3DFromImage(*image, sliceHeight, logTag());
}

// The sizes are cast so that they match %llu whatever type uint64_t is on the platform.
void logImageTooLarge(const char* tag, uint64_t width, uint64_t height, uint64_t pixelLimit)
{
    Log::instance().printf("%s: %llu x %llu is more than the %llu pixels an image may have", tag,
                           static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                           static_cast<unsigned long long>(pixelLimit));
}

// The base decodes no memory source and returns an empty reference.
Ref<Texture> ImageLoader::loadTextureFromMemory(const uint8_t*, size_t)
{
    return {};
}

Ref<Texture> ImageLoader::loadTextureFromStream(std::istream&)
{
    return {};
}

// loadImage logs its own failures, so this only passes an empty reference on.
Ref<Texture> ImageLoader::loadTexture(const std::string& fileName)
{
    std::optional<Image> image = loadImage(fileName);
    if (!image)
        return {};
    return createTextureFromImage(*image, logTag());
}

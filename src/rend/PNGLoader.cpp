// PNG decoding: libpng with a read callback over our own sources, expanded to
// 8-bit grey, grey+alpha, RGB or RGBA and stored bottom row first.
#include "rend/PNGLoader.h"

#include "core/Log.h"
#include "rend/TextureLoading.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// One of the three sources a decode reads from; the read callback gets it
// through libpng's io pointer, so each decode carries its own position.
struct PNGSource {
    std::FILE* file = nullptr;
    std::istream* stream = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Everything a decode allocates, owned outside the function that holds the
// jump buffer so that a long jump leaves nothing indeterminate behind.
struct PNGDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PNGSource* source = nullptr;
    bool premultiply = false;
    uint64_t pixelLimit = 0;
    // The size of a picture refused for its pixel count (0 x 0 otherwise).
    uint64_t refusedWidth = 0;
    uint64_t refusedHeight = 0;
    Image image;
    png_bytep* rows = nullptr;
};

void fail(png_structp png, png_const_charp message)
{
    png_error(png, message);
}

bool readSome(PNGSource& source, png_bytep out, size_t length)
{
    if (source.file)
        return std::fread(out, 1, length, source.file) == length;
    if (source.stream) {
        bool complete = false;
        // A stream may be set to throw; an exception must not cross libpng.
        try {
            source.stream->read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(length));
            complete = source.stream->gcount() == static_cast<std::streamsize>(length);
        } catch (...) {
            complete = false;
        }
        return complete;
    }
    if (length > source.size - source.position)
        return false;
    std::memcpy(out, source.data + source.position, length);
    source.position += length;
    return true;
}

void readCallback(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    if (!readSome(*source, out, length))
        fail(png, "read past the end of the data");
}

void errorCallback(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void warningCallback(png_structp, png_const_charp) {}

int formatOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB_ALPHA: return Image::FORMAT_RGBA_8888;
    case PNG_COLOR_TYPE_GRAY: return Image::FORMAT_RED_8;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return Image::FORMAT_RED_GREEN_88;
    case PNG_COLOR_TYPE_RGB: return Image::FORMAT_RGB_888;
    default: return -1;
    }
}

// Scales colour by alpha with a shift, so full alpha takes 255 down to 254.
void premultiply(Image& image)
{
    uint8_t* p = image.pixels.get();
    const size_t count = size_t(image.width) * size_t(image.height);
    if (image.components == 4) {
        for (size_t i = 0; i < count; ++i, p += 4) {
            const unsigned alpha = p[3];
            p[0] = uint8_t((p[0] * alpha) >> 8);
            p[1] = uint8_t((p[1] * alpha) >> 8);
            p[2] = uint8_t((p[2] * alpha) >> 8);
        }
    } else if (image.components == 2) {
        for (size_t i = 0; i < count; ++i, p += 2)
            p[0] = uint8_t((p[0] * unsigned(p[1])) >> 8);
    }
}

// All libpng calls happen here, under the jump buffer; every libpng error
// lands back here and returns false. Nothing in this frame needs destroying.
bool readPNG(PNGDecode* decode)
{
    png_structp png = decode->png;
    png_infop info = decode->info;
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    if (colorType == PNG_COLOR_TYPE_PALETTE && bitDepth <= 8)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    // Interlaced files are read whole, all passes, into the same rows.
    png_set_interlace_handling(png);

    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    const int format = formatOf(colorType);
    const int channels = png_get_channels(png, info);
    if (format < 0 || bitDepth != 8)
        fail(png, "unsupported pixel layout");
    if (uint64_t(width) * height > decode->pixelLimit) {
        decode->refusedWidth = width;
        decode->refusedHeight = height;
        fail(png, "image too large");
    }
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t(width) * size_t(channels))
        fail(png, "unexpected row size");

    Image& image = decode->image;
    image.width = int(width);
    image.height = int(height);
    image.components = channels;
    image.format = format;
    image.pixels.reset(static_cast<uint8_t*>(std::malloc(rowBytes * height)));
    decode->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!image.pixels || !decode->rows)
        fail(png, "out of memory");
    // The first row read goes last in the block: bottom row first.
    for (png_uint_32 y = 0; y < height; ++y)
        decode->rows[y] = image.pixels.get() + size_t(height - 1 - y) * rowBytes;
    png_read_image(png, decode->rows);

    if (decode->premultiply)
        premultiply(image);
    png_read_end(png, nullptr);
    return true;
}

std::optional<Image> decodePNG(PNGSource& source, bool premultiply, uint64_t pixelLimit)
{
    PNGDecode decode;
    decode.source = &source;
    decode.premultiply = premultiply;
    decode.pixelLimit = pixelLimit;
    decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorCallback, warningCallback);
    if (decode.png)
        decode.info = png_create_info_struct(decode.png);
    if (!decode.png || !decode.info) {
        png_destroy_read_struct(decode.png ? &decode.png : nullptr, nullptr, nullptr);
        Log::instance().write("Unable to init PNG loader");
        return std::nullopt;
    }
    png_set_read_fn(decode.png, &source, readCallback);

    const bool decoded = readPNG(&decode);
    png_destroy_read_struct(&decode.png, &decode.info, nullptr);
    std::free(decode.rows);
    if (!decoded) {
        Log::instance().write("Error while loading PNG image");
        if (decode.refusedWidth != 0)
            logImageTooLarge("PNG", decode.refusedWidth, decode.refusedHeight, pixelLimit);
        return std::nullopt;
    }
    return std::move(decode.image);
}

}

std::optional<Image> PNGLoader::loadImage(const std::string& fileName)
{
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) {
        Log::instance().printf("PNG: unable to open %s", fileName.c_str());
        return std::nullopt;
    }
    std::optional<Image> image = loadImageFromFile(file);
    std::fclose(file);
    return image;
}

std::optional<Image> PNGLoader::loadImageFromFile(std::FILE* file)
{
    PNGSource source;
    source.file = file;
    return decodePNG(source, premultiplyAlpha, pixelLimit());
}

std::optional<Image> PNGLoader::loadImageFromMemory(const uint8_t* data, size_t size)
{
    PNGSource source;
    source.data = data;
    source.size = data ? size : 0;
    return decodePNG(source, premultiplyAlpha, pixelLimit());
}

std::optional<Image> PNGLoader::loadImageFromStream(std::istream& stream)
{
    PNGSource source;
    source.stream = &stream;
    return decodePNG(source, premultiplyAlpha, pixelLimit());
}

Ref<Texture> PNGLoader::loadTextureFromMemory(const uint8_t* data, size_t size)
{
    std::optional<Image> image = loadImageFromMemory(data, size);
    if (!image)
        return {};
    return createTextureFromImage(*image, logTag());
}

Ref<Texture> PNGLoader::loadTextureFromStream(std::istream& stream)
{
    std::optional<Image> image = loadImageFromStream(stream);
    if (!image)
        return {};
    return createTextureFromImage(*image, logTag());
}

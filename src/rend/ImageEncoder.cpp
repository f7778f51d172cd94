// PNG and JPEG encoding into memory with libpng and libjpeg.
#include "rend/ImageEncoder.h"

#include <png.h>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>

namespace ImageEncoder {
namespace {

// The io pointer is &encode->out, set by png_set_write_fn in writePNG, so every chunk libpng emits
// is appended to the in-memory file.
void appendBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// Errors jump straight back to the setjmp in writePNG instead of using libpng's default handling.
void pngErrorJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are dropped; only success or failure reaches the caller.
void pngQuiet(png_structp, png_const_charp) {}

// Everything the write needs lives here, outside the function that calls setjmp, and encodePNG
// owns it, so a long jump loses nothing and the png structs can still be destroyed.
struct PNGEncode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const PNGDescription* description = nullptr;
    std::string out;
    std::vector<png_bytep> rows;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    png_color_16 key{};
};

// Bytes per packed row, rounded up to whole bytes. Grey and palette use one sample per pixel. At
// width 10, 1-bit grey gives (10·1·1+7)/8 = 2, and 8-bit RGB gives 30.
size_t pngRowBytes(const PNGDescription& d)
{
    int samples = 1;
    switch (d.colorType) {
    case PNG_GREY_ALPHA: samples = 2; break;
    case PNG_RGB: samples = 3; break;
    case PNG_RGBA: samples = 4; break;
    default: break;
    }
    return (size_t(d.width) * samples * d.bitDepth + 7) / 8;
}

// Every libpng call under the jump buffer; state lives in *encode.
bool writePNG(PNGEncode* encode)
{
    png_structp png = encode->png;
    png_infop info = encode->info;
    const PNGDescription& d = *encode->description;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &encode->out, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(d.width), png_uint_32(d.height), d.bitDepth, d.colorType,
                 d.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette is written only when one was given, so non-paletted images carry no PLTE chunk.
    if (!encode->palette.empty())
        png_set_PLTE(png, info, encode->palette.data(), int(encode->palette.size()));
    if (!d.transparency.empty()) {
        if (d.colorType == PNG_PALETTE)
            png_set_tRNS(png, info, encode->paletteAlpha.data(), int(encode->paletteAlpha.size()), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &encode->key);
    }
    png_write_info(png, info);
    // libpng writes all Adam7 passes from these full rows itself when the image is interlaced.
    png_write_image(png, encode->rows.data());
    png_write_end(png, nullptr);
    return true;
}

// The libjpeg struct comes first so that the err pointer libjpeg hands back can be cast to this
// struct to reach the jump buffer.
struct JPEGErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jpegErrorJump(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JPEGErrorJump*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

struct JPEGEncode {
    jpeg_compress_struct info;
    JPEGErrorJump error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int width, height, components, quality;
    bool progressive;
    const uint8_t* rows;
};

bool writeJPEG(JPEGEncode* encode)
{
    jpeg_compress_struct* info = &encode->info;
    if (setjmp(encode->error.jump))
        return false;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, &encode->buffer, &encode->size);
    info->image_width = JDIMENSION(encode->width);
    info->image_height = JDIMENSION(encode->height);
    info->input_components = encode->components;
    // Four components are taken as CMYK, not RGBA.
    info->in_color_space = encode->components == 1 ? JCS_GRAYSCALE : encode->components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, encode->quality, TRUE);
    if (encode->progressive)
        jpeg_simple_progression(info);
    jpeg_start_compress(info, TRUE);
    const size_t rowBytes = size_t(encode->width) * encode->components;
    // next_scanline advances with each row written, so this loop feeds exactly height rows, top
    // first.
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(encode->rows + info->next_scanline * rowBytes);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}

std::string encodePNG(const PNGDescription& d)
{
    PNGEncode encode;
    encode.description = &d;
    const size_t rowBytes = pngRowBytes(d);
    // The rows must hold at least height full packed rows; extra bytes are never read. For
    // example, 10 x 4 at 8-bit RGB needs 120 bytes.
    if (d.width <= 0 || d.height <= 0 || d.rows.size() < rowBytes * size_t(d.height))
        return {};
    for (int y = 0; y < d.height; ++y)
        encode.rows.push_back(const_cast<png_bytep>(d.rows.data() + rowBytes * size_t(y)));
    // Complete RGB triples only; one or two leftover bytes are ignored.
    for (size_t i = 0; i + 2 < d.palette.size(); i += 3)
        encode.palette.push_back(png_color{d.palette[i], d.palette[i + 1], d.palette[i + 2]});
    if (d.colorType == PNG_PALETTE) {
        for (uint16_t alpha : d.transparency)
            encode.paletteAlpha.push_back(png_byte(alpha));
    } else if (d.transparency.size() == 1) {
        encode.key.gray = d.transparency[0];
    } else if (d.transparency.size() >= 3) {
        encode.key.red = d.transparency[0];
        encode.key.green = d.transparency[1];
        encode.key.blue = d.transparency[2];
    }

    encode.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorJump, pngQuiet);
    if (encode.png)
        encode.info = png_create_info_struct(encode.png);
    const bool written = encode.png && encode.info && writePNG(&encode);
    // Only structs that were created are passed, so a failed png_create_write_struct or
    // png_create_info_struct still cleans up without touching a null struct.
    png_destroy_write_struct(encode.png ? &encode.png : nullptr, encode.info ? &encode.info : nullptr);
    return written ? std::move(encode.out) : std::string();
}

std::string encodeJPEG(int width, int height, int components, const uint8_t* rowsTopFirst, int quality,
                       bool progressive)
{
    if (width <= 0 || height <= 0 || !rowsTopFirst || (components != 1 && components != 3 && components != 4))
        return {};
    JPEGEncode encode;
    // Zeroed before anything else so that jpeg_destroy_compress below starts from a known state
    // even when writeJPEG fails before jpeg_create_compress.
    std::memset(&encode.info, 0, sizeof(encode.info));
    encode.info.err = jpeg_std_error(&encode.error.base);
    encode.error.base.error_exit = jpegErrorJump;
    encode.error.base.output_message = jpegQuiet;
    encode.width = width;
    encode.height = height;
    encode.components = components;
    encode.quality = quality;
    encode.progressive = progressive;
    encode.rows = rowsTopFirst;
    const bool written = writeJPEG(&encode);
    jpeg_destroy_compress(&encode.info);
    std::string bytes;
    if (written && encode.buffer)
        bytes.assign(reinterpret_cast<const char*>(encode.buffer), encode.size);
    // jpeg_mem_dest allocated this buffer, and it is freed on both paths after its bytes are
    // copied.
    std::free(encode.buffer);
    return bytes;
}

namespace {
// Image row y moves to row height-1-y. With height 4, the bottom row 0 becomes the file's last
// row, 3.
std::vector<uint8_t> topFirst(const Image& image)
{
    std::vector<uint8_t> rows(image.byteCount());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(rows.data() + size_t(image.height - 1 - y) * image.rowBytes(),
                    image.pixels.get() + size_t(y) * image.rowBytes(), image.rowBytes());
    return rows;
}

bool store(const std::string& fileName, const std::string& bytes)
{
    // An empty encoding means failure, so no file is created or truncated.
    if (bytes.empty())
        return false;
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}
}

bool savePNG(const std::string& fileName, const Image& image)
{
    // Indexed by components minus one: 2 components give grey with alpha, and 4 give RGBA.
    static const PNGColorType types[] = {PNG_GREY, PNG_GREY_ALPHA, PNG_RGB, PNG_RGBA};
    if (!image.pixels || image.components < 1 || image.components > 4)
        return false;
    PNGDescription d;
    d.width = image.width;
    d.height = image.height;
    d.colorType = types[image.components - 1];
    d.rows = topFirst(image);
    return store(fileName, encodePNG(d));
}

bool saveJPEG(const std::string& fileName, const Image& image, int quality)
{
    // Four components are refused because encodeJPEG would read them as CMYK, not RGBA.
    if (!image.pixels || (image.components != 1 && image.components != 3))
        return false;
    std::vector<uint8_t> rows = topFirst(image);
    return store(fileName, encodeJPEG(image.width, image.height, image.components, rows.data(), quality));
}

}

// JPEG decoding: libjpeg with an error manager that jumps back instead of
// exiting and a source that reads the file in 1024-byte blocks.
#include "rend/JPEGLoader.h"

#include "core/Log.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace {

struct JPEGErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Reads a file, or a memory block as if it were one, a block at a time.
struct JPEGFileSource {
    jpeg_source_mgr base;
    std::FILE* file;
    const uint8_t* data;
    size_t size;
    size_t position;
    JOCTET block[JPEGLoader::BLOCK_SIZE];
};

// Everything a decode allocates, owned outside the function that holds the
// jump buffer so that a long jump leaves nothing indeterminate behind.
struct JPEGDecode {
    jpeg_decompress_struct info;
    JPEGErrorManager error;
    JPEGFileSource source;
    uint64_t pixelLimit;
    // The size of a picture refused for its pixel count (0 x 0 otherwise).
    uint64_t refusedWidth;
    uint64_t refusedHeight;
    Image image;
};

void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

// Leaves the decode by the error path when the picture has too many pixels.
void refuseAbove(JPEGDecode* decode, uint64_t width, uint64_t height)
{
    if (width * height <= decode->pixelLimit)
        return;
    decode->refusedWidth = width;
    decode->refusedHeight = height;
    errorExit(reinterpret_cast<j_common_ptr>(&decode->info));
}

// libjpeg's own messages would go to stderr; the loader logs one line itself.
void outputMessage(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JPEGFileSource*>(info->src);
    size_t count = 0;
    if (source->file) {
        count = std::fread(source->block, 1, sizeof(source->block), source->file);
    } else {
        count = std::min(sizeof(source->block), source->size - source->position);
        if (count)
            std::memcpy(source->block, source->data + source->position, count);
        source->position += count;
    }
    if (count == 0) {
        // At the end of the file an end-of-image marker lets the decoder
        // finish what it has instead of failing.
        source->block[0] = 0xFF;
        source->block[1] = JPEG_EOI;
        count = 2;
    }
    source->base.next_input_byte = source->block;
    source->base.bytes_in_buffer = count;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        fillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

// All libjpeg calls happen here, under the jump buffer; every fatal libjpeg
// error lands back here and returns false. Nothing in this frame needs
// destroying.
bool readJPEG(JPEGDecode* decode)
{
    jpeg_decompress_struct* info = &decode->info;
    if (setjmp(decode->error.jump))
        return false;

    jpeg_create_decompress(info);
    info->src = &decode->source.base;

    jpeg_read_header(info, TRUE);
    const bool grey = info->jpeg_color_space == JCS_GRAYSCALE;
    info->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    const int components = grey ? 1 : 3;
    // Refuse huge images before libjpeg allocates its buffers for them.
    refuseAbove(decode, info->image_width, info->image_height);

    jpeg_start_decompress(info);
    Image& image = decode->image;
    image.width = int(info->output_width);
    image.height = int(info->output_height);
    image.components = info->output_components;
    image.format = grey ? Image::FORMAT_RED_8 : Image::FORMAT_RGB_888;
    if (image.components != components)
        errorExit(reinterpret_cast<j_common_ptr>(info));
    refuseAbove(decode, info->output_width, info->output_height);
    image.pixels.reset(static_cast<uint8_t*>(std::calloc(image.byteCount() ? image.byteCount() : 1, 1)));
    if (!image.pixels)
        errorExit(reinterpret_cast<j_common_ptr>(info));

    // Scanline k goes to row height - k - 1: bottom row first.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image.pixels.get() + size_t(image.height - 1 - int(info->output_scanline)) * image.rowBytes();
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

}

std::optional<Image> JPEGLoader::loadImage(const std::string& fileName)
{
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::optional<Image> image = decode(file, nullptr, 0, fileName);
    std::fclose(file);
    return image;
}

std::optional<Image> JPEGLoader::loadImageFromMemory(const uint8_t* data, size_t size, const std::string& name)
{
    return decode(nullptr, data, data ? size : 0, name);
}

std::optional<Image> JPEGLoader::decode(std::FILE* file, const uint8_t* data, size_t size, const std::string& name)
{
    auto decode = std::make_unique<JPEGDecode>();
    std::memset(&decode->info, 0, sizeof(decode->info));
    decode->info.err = jpeg_std_error(&decode->error.base);
    decode->error.base.error_exit = errorExit;
    decode->error.base.output_message = outputMessage;
    decode->pixelLimit = pixelLimit();
    decode->refusedWidth = 0;
    decode->refusedHeight = 0;
    decode->source.file = file;
    decode->source.data = data;
    decode->source.size = size;
    decode->source.position = 0;
    decode->source.base.next_input_byte = nullptr;
    decode->source.base.bytes_in_buffer = 0;
    decode->source.base.init_source = initSource;
    decode->source.base.fill_input_buffer = fillInputBuffer;
    decode->source.base.skip_input_data = skipInputData;
    decode->source.base.resync_to_restart = jpeg_resync_to_restart;
    decode->source.base.term_source = termSource;

    const bool decoded = readJPEG(decode.get());
    // Safe on a zeroed or half-created decompressor too.
    jpeg_destroy_decompress(&decode->info);
    if (!decoded) {
        Log::instance().printf("Error while loading JPEG image %s", name.c_str());
        if (decode->refusedWidth != 0)
            logImageTooLarge("JPEG", decode->refusedWidth, decode->refusedHeight, decode->pixelLimit);
        return std::nullopt;
    }
    return std::move(decode->image);
}

// Decode throughput of the image loaders next to a bare libpng / libjpeg
// decode of the same files, in megapixels per second.
#include "rend/ImageEncoder.h"
#include "rend/JPEGLoader.h"
#include "rend/PNGLoader.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The images are 1024 × 1024; countPixels uses the same size.
constexpr int SIZE = 1024;

// Smooth gradients with a little noise: compresses like a real texture.
std::vector<uint8_t> texture(int components)
{
    std::vector<uint8_t> rows(size_t(SIZE) * SIZE * components);
    uint32_t state = 1;
    size_t i = 0;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            for (int c = 0; c < components; ++c) {
                state = state * 1664525u + 1013904223u;
                rows[i++] = uint8_t((x * (c + 1) + y * (3 - c)) / 8 + (state >> 29));
            }
    return rows;
}

// Encodes both files into the temporary folder once, and removes them when the static instance is
// destroyed at exit.
struct Files {
    std::string png;
    std::string jpeg;
    Files()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        png = (folder / "nocturne-bench-decode.png").string();
        jpeg = (folder / "nocturne-bench-decode.jpg").string();
        ImageEncoder::PNGDescription d;
        d.width = d.height = SIZE;
        d.colorType = ImageEncoder::PNG_RGBA;
        d.rows = texture(4);
        // The PNG is RGBA, four bytes per pixel; the JPEG gets the three-component version.
        std::ofstream(png, std::ios::binary) << ImageEncoder::encodePNG(d);
        const std::vector<uint8_t> rgb = texture(3);
        std::ofstream(jpeg, std::ios::binary) << ImageEncoder::encodeJPEG(SIZE, SIZE, 3, rgb.data(), 90);
    }
    ~Files()
    {
        std::remove(png.c_str());
        std::remove(jpeg.c_str());
    }
};

const Files& files()
{
    static Files instance;
    return instance;
}

// kIsRate divides the total by the elapsed time, so the counter is megapixels per second.
void countPixels(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(double(SIZE) * SIZE * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void PNGLayer(benchmark::State& state)
{
    PNGLoader loader;
    for (auto _ : state) {
        std::optional<Image> image = loader.loadImage(files().png);
        // The optional is not checked, so a failed load is not reported as an error here.
        benchmark::DoNotOptimize(image->pixels.get());
    }
    countPixels(state);
}

void PNGLayerFromMemory(benchmark::State& state)
{
    // The file is read once, before the loop, so only decoding from memory is timed.
    std::ifstream in(files().png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PNGLoader loader;
    for (auto _ : state) {
        std::optional<Image> image =
            loader.loadImageFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        benchmark::DoNotOptimize(image->pixels.get());
    }
    countPixels(state);
}

// libpng as its manual shows it: stdio source, whole image, top row first.
void PNGBare(benchmark::State& state)
{
    // No transforms are set, so the pixels come out in the stored format, 8-bit RGBA; this
    // benchmark sets up no error handling.
    for (auto _ : state) {
        std::FILE* file = std::fopen(files().png.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_read_info(png, info);
        png_read_update_info(png, info);
        // 1024 × 4 = 4096 bytes per row.
        const size_t rowBytes = png_get_rowbytes(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        std::vector<uint8_t> pixels(rowBytes * height);
        std::vector<png_bytep> rows(height);
        // Row pointers run top row first into one contiguous buffer.
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data() + rowBytes * y;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
    countPixels(state);
}

void JPEGLayer(benchmark::State& state)
{
    JPEGLoader loader;
    for (auto _ : state) {
        std::optional<Image> image = loader.loadImage(files().jpeg);
        benchmark::DoNotOptimize(image->pixels.get());
    }
    countPixels(state);
}

// libjpeg with its stdio source, scanline by scanline, top row first.
void JPEGBare(benchmark::State& state)
{
    // The output is forced to RGB; each call to jpeg_read_scanlines moves output_scanline forward,
    // which ends the loop.
    for (auto _ : state) {
        std::FILE* file = std::fopen(files().jpeg.c_str(), "rb");
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // 1024 × 3 = 3072 bytes per row.
        const size_t rowBytes = size_t(info.output_width) * info.output_components;
        std::vector<uint8_t> pixels(rowBytes * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + rowBytes * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
    countPixels(state);
}

}

// The bare decoders are registered next to the loaders, so they print side by side.
BENCHMARK(PNGBare)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGLayerFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGBare)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGLayer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

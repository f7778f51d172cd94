// Paints the loading screen's picture and the setup dialog's from code: a
// night sky, a decorated tree with a star, and falling snow. The loading
// screen's is a JPEG file, the dialog's a small square PNG file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "rend/ImageEncoder.h"

#include <fstream>

namespace {
// Channels run nominally from 0 to 1 and may drift outside while painting; toByte clamps them on
// output.
struct Colour {
    float r, g, b;
};

// Every drawing call ends in blend, which clips to the picture, so shapes may reach past the
// edges.
class Canvas {
public:
    // The pixels start as value-initialised Colours, all zero, which is black. scale is 1 at 720
    // high and 1/3 for the 240-high setup picture.
    Canvas(int width, int height)
        : width(width), height(height), scale(static_cast<float>(height) / 720.0f),
          pixels(static_cast<size_t>(width * height))
    {
    }

    // Moves the pixel towards colour by alpha. Alpha is capped at 1, where it replaces the pixel;
    // alpha of 0 or less and points off the canvas change nothing.
    void blend(int x, int y, Colour colour, float alpha)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f)
            return;
        Colour& p = pixels[static_cast<size_t>(y * width + x)];
        alpha = std::min(alpha, 1.0f);
        p.r += (colour.r - p.r) * alpha;
        p.g += (colour.g - p.g) * alpha;
        p.b += (colour.b - p.b) * alpha;
    }

    // A soft round dot: full inside the radius, fading over one pixel.
    void disc(float cx, float cy, float radius, Colour colour, float alpha = 1.0f)
    {
        // The loops reach two pixels past the radius to cover the fading rim. Coverage radius +
        // 0.5 - d, clamped to 0..1, is full within radius - 0.5; for radius 2, a pixel centre 2
        // away gets half alpha.
        for (int y = static_cast<int>(cy - radius - 2); y <= static_cast<int>(cy + radius + 2); ++y)
            for (int x = static_cast<int>(cx - radius - 2); x <= static_cast<int>(cx + radius + 2); ++x) {
                float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                blend(x, y, colour, alpha * std::clamp(radius + 0.5f - d, 0.0f, 1.0f));
            }
    }

    // A glow that falls off with the square of the distance.
    void glow(float cx, float cy, float radius, Colour colour, float strength)
    {
        for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y)
            for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
                // d is the distance as a fraction of radius, so a pixel halfway out blends at
                // strength * 0.25; pixels at or past the radius are untouched.
                float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
                if (d < 1.0f)
                    blend(x, y, colour, strength * (1.0f - d) * (1.0f - d));
            }
    }

    // Writes 8-bit RGB scanlines one at a time through libjpeg at the given quality. The result is
    // whether the file closed without error.
    bool writeJPEG(const std::string& path, int quality) const
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        jpeg_compress_struct compressor;
        jpeg_error_mgr errors;
        // The error manager must be attached before jpeg_create_compress.
        compressor.err = jpeg_std_error(&errors);
        jpeg_create_compress(&compressor);
        jpeg_stdio_dest(&compressor, file);
        compressor.image_width = static_cast<JDIMENSION>(width);
        compressor.image_height = static_cast<JDIMENSION>(height);
        compressor.input_components = 3;
        compressor.in_color_space = JCS_RGB;
        // jpeg_set_defaults reads in_color_space, which is why the size and colour space are set
        // first.
        jpeg_set_defaults(&compressor);
        jpeg_set_quality(&compressor, quality, TRUE);
        jpeg_start_compress(&compressor, TRUE);
        std::vector<JSAMPLE> row(static_cast<size_t>(width * 3));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Colour& p = pixels[static_cast<size_t>(y * width + x)];
                row[static_cast<size_t>(x * 3 + 0)] = toByte(p.r);
                row[static_cast<size_t>(x * 3 + 1)] = toByte(p.g);
                row[static_cast<size_t>(x * 3 + 2)] = toByte(p.b);
            }
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&compressor, rows, 1);
        }
        jpeg_finish_compress(&compressor);
        jpeg_destroy_compress(&compressor);
        return std::fclose(file) == 0;
    }

    bool writePNG(const std::string& path) const
    {
        // Pixels are flattened row by row into R, G, B bytes; an empty encoder result counts as
        // failure.
        ImageEncoder::PNGDescription png;
        png.width = width;
        png.height = height;
        png.colorType = ImageEncoder::PNG_RGB;
        for (const Colour& p : pixels)
            for (float channel : {p.r, p.g, p.b})
                png.rows.push_back(toByte(channel));
        const std::string bytes = ImageEncoder::encodePNG(png);
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return !bytes.empty() && file.good();
    }

    const int width;
    const int height;
    // Sizes are drawn for a picture 720 pixels high and scaled by this.
    const float scale;

private:
    // Clamps to [0, 1], scales by 255 and rounds, so 0.5 becomes 128.
    static JSAMPLE toByte(float value) { return static_cast<JSAMPLE>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

    std::vector<Colour> pixels;
};

// The same small random generator the demo uses for its noise.
class Random {
public:
    explicit Random(uint32_t seed) : state(seed) {}
    float next()
    {
        state *= 16807u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }

private:
    uint32_t state;
};

// A vertical gradient, dark at the top and lighter blue towards the bottom, painted opaque over
// every pixel.
void paintSky(Canvas& canvas)
{
    for (int y = 0; y < canvas.height; ++y) {
        float t = static_cast<float>(y) / static_cast<float>(canvas.height);
        Colour colour{0.01f + 0.05f * t, 0.02f + 0.07f * t, 0.07f + 0.16f * t};
        for (int x = 0; x < canvas.width; ++x)
            canvas.blend(x, y, colour, 1.0f);
    }
}

// Rows start 30 scaled pixels above the horizon at 86% height, enough for the wave's rise of up to
// 22 * s. u = x / s keeps the wave's shape the same at any size, and clamp(y - wave) gives a
// one-pixel soft edge.
void paintGround(Canvas& canvas)
{
    const float s = canvas.scale;
    float horizon = canvas.height * 0.86f;
    for (int y = static_cast<int>(horizon - 30.0f * s); y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            float u = static_cast<float>(x) / s;
            float wave = horizon + 14.0f * s * std::sin(u * 0.006f) + 8.0f * s * std::sin(u * 0.017f + 1.3f);
            float shade = 0.55f + 0.25f * (static_cast<float>(y) - wave) / (canvas.height - wave + 1.0f);
            canvas.blend(x, y, {0.55f * shade, 0.62f * shade, 0.78f * shade}, std::clamp(y - wave, 0.0f, 1.0f));
        }
}

void paintTree(Canvas& canvas, Random& random)
{
    const float s = canvas.scale;
    const float centre = canvas.width * 0.5f;
    const float top = canvas.height * 0.16f;
    const float bottom = canvas.height * 0.84f;
    // Trunk, then three tiers of branches, each a triangle wider than the last.
    for (int y = static_cast<int>(bottom - 30.0f * s); y < static_cast<int>(bottom + 20.0f * s); ++y)
        for (int x = static_cast<int>(centre - 18.0f * s); x < static_cast<int>(centre + 18.0f * s); ++x)
            canvas.blend(x, y, {0.18f, 0.1f, 0.05f}, 1.0f);
    // Each tier holds a start and an end fraction of the top-to-bottom span, plus a width factor.
    // At 720 high the middle tier runs from y 222.9 to 437.9, after the 20-pixel lift, with
    // half-width 160.7.
    const float tiers[][3] = {{0.0f, 0.42f, 0.26f}, {0.22f, 0.7f, 0.36f}, {0.45f, 1.0f, 0.47f}};
    for (const auto& tier : tiers) {
        float y0 = top + (bottom - top) * tier[0];
        float y1 = top + (bottom - top) * tier[1] - 20.0f * s;
        float halfWidth = canvas.height * tier[2] * 0.62f;
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
            float t = (y - y0) / (y1 - y0);
            // reach grows linearly to halfWidth at the tier's bottom, making a triangle; edge
            // gives it a one-pixel soft outline.
            float reach = halfWidth * t;
            for (int x = static_cast<int>(centre - reach - 1); x <= static_cast<int>(centre + reach + 1); ++x) {
                float edge = reach - std::fabs(x + 0.5f - centre);
                float needles = 0.8f + 0.2f * std::sin(static_cast<float>(x) / s * 0.9f + static_cast<float>(y) / s * 0.35f);
                Colour green{0.03f * needles, (0.18f + 0.14f * t) * needles, 0.09f * needles};
                canvas.blend(x, y, green, std::clamp(edge, 0.0f, 1.0f));
            }
        }
    }
    // Ribbons of small lights spiralling down the tree.
    const Colour lights[] = {{1.0f, 0.85f, 0.45f}, {1.0f, 0.35f, 0.3f}, {0.5f, 0.75f, 1.0f}};
    // Three ribbons, offset by 2.1 radians, each with 90 lights spread from 40 scaled pixels below
    // the top to 40 above the bottom.
    for (int ribbon = 0; ribbon < 3; ++ribbon)
        for (int i = 0; i < 90; ++i) {
            float t = (i + 0.5f) / 90.0f;
            float y = top + 40.0f * s + (bottom - top - 80.0f * s) * t;
            float reach = canvas.height * 0.28f * t;
            float x = centre + reach * std::sin(t * 17.0f + ribbon * 2.1f);
            // The cosine of the ribbon's angle stands for depth; lights where it is below -0.2 are
            // on the far side and are skipped.
            if (std::cos(t * 17.0f + ribbon * 2.1f) < -0.2f)
                continue; // behind the tree
            canvas.glow(x, y, 9.0f * s, lights[ribbon], 0.5f);
            canvas.disc(x, y, 1.8f * s, {1.0f, 1.0f, 0.95f});
        }
    // Baubles.
    for (int i = 0; i < 26; ++i) {
        // Baubles fall between 15% and 95% of the tree's height, within ±0.22 * height * t of the
        // centre, so the spread narrows towards the top. Each gets a small white highlight up and
        // to the left.
        float t = 0.15f + 0.8f * random.next();
        float y = top + (bottom - top) * t;
        float x = centre + (random.next() * 2.0f - 1.0f) * canvas.height * 0.22f * t;
        Colour colour = lights[i % 3];
        canvas.disc(x, y, (6.0f + 4.0f * random.next()) * s, {colour.r * 0.8f, colour.g * 0.6f, colour.b * 0.6f});
        canvas.disc(x - 2.0f * s, y - 2.0f * s, 1.5f * s, {1.0f, 1.0f, 1.0f}, 0.8f);
    }
    // The star.
    const float star = top - 6.0f * s;
    // A wide warm glow goes down first, so the rays are drawn over it.
    canvas.glow(centre, star, 70.0f * s, {1.0f, 0.9f, 0.6f}, 0.6f);
    for (int ray = 0; ray < 10; ++ray) {
        // Ten rays 36 degrees apart, the first pointing straight up because y grows downward. Even
        // rays are 26 long and odd ones 11, giving five points. Each ray is a row of discs every
        // half scaled pixel, shrinking towards its tip.
        float angle = ray * 3.14159265f / 5.0f - 3.14159265f / 2.0f;
        float length = (ray % 2 == 0 ? 26.0f : 11.0f) * s;
        for (float r = 0.0f; r < length; r += 0.5f * s)
            canvas.disc(centre + std::cos(angle) * r, star + std::sin(angle) * r,
                        (3.5f * (1.0f - r / length) + 0.6f) * s, {1.0f, 0.93f, 0.65f});
    }
}

void paintSnow(Canvas& canvas, Random& random)
{
    // As many flakes for the picture's area as 700 on 1280 x 720.
    const long flakes = std::lround(700.0 * canvas.width * canvas.height / (1280.0 * 720.0));
    // On the 240 by 240 picture the count is 700 * 57600 / 921600 = 43.75, so 44 flakes.
    for (long i = 0; i < flakes; ++i) {
        float x = random.next() * canvas.width;
        float y = random.next() * canvas.height;
        // A product of two uniform numbers leans towards small values, so most flakes are small.
        float size = (0.6f + 2.2f * random.next() * random.next()) * canvas.scale;
        canvas.disc(x, y, size, {0.9f, 0.93f, 1.0f}, 0.35f + 0.5f * random.next());
    }
}

// Snow goes down before the ground and the tree, so they cover the flakes behind them. The fixed
// seed gives the same picture on every run. Snow uses the shared generator first, so the bauble
// placement depends on the flake count and differs between the two sizes.
void paint(Canvas& canvas)
{
    Random random(20261212u);
    paintSky(canvas);
    paintSnow(canvas, random);
    paintGround(canvas);
    paintTree(canvas, random);
}
}

int main(int argc, char** argv)
{
    // Anything but one output path, or --setup and a path, prints usage: to standard output with
    // status 0 when a single argument was given, otherwise to standard error with status 2.
    const bool setup = argc == 3 && std::strcmp(argv[1], "--setup") == 0;
    if (!setup && (argc != 2 || std::strcmp(argv[1], "--help") == 0)) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "Usage: %s OUTPUT.jpg\n       %s --setup OUTPUT.png\n"
                     "Paints the loading screen's picture (1280 x 720), or with --setup the setup\n"
                     "dialog's (240 x 240).\n",
                     argv[0], argv[0]);
        return argc == 2 ? 0 : 2;
    }
    const char* output = argv[argc - 1];
    // The loading picture is 1280 by 720 (scale 1) and the setup picture 240 by 240 (scale 1/3).
    Canvas canvas(setup ? 240 : 1280, setup ? 240 : 720);
    paint(canvas);
    // The JPEG is written at quality 90.
    if (!(setup ? canvas.writePNG(output) : canvas.writeJPEG(output, 90))) {
        std::fprintf(stderr, "Unable to write %s\n", output);
        return 1;
    }
    return 0;
}

// Paints every image texture the demo names, from code: the fir's needles and
// bark, the ornaments' metals, the gifts' papers and ribbon, the lettering's
// glow, the piano's keys, light sprites, noises, the colour-grading table, the
// cube map of the cube light and a depth-like picture for the debug view.
// Writes them into one folder, the layout of data/textures/.
#include "ContentMath.h"

#include "rend/Image.h"
#include "rend/ImageEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace content;

namespace {

// ---------------------------------------------------------------------------
// A picture of float channels, row 0 at the bottom as textures see it: x
// grows with u and y with v.

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f;

    Colour operator+(const Colour& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Colour operator*(float s) const { return {r * s, g * s, b * s}; }
    Colour operator*(const Colour& o) const { return {r * o.r, g * o.g, b * o.b}; }
};
Colour mixColour(const Colour& a, const Colour& b, float t) { return a + (b + a * -1.0f) * t; }
float luminance(const Colour& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

class Picture {
public:
    Picture(int width, int height, int channels)
        : width(width), height(height), channels(channels), values(static_cast<size_t>(width * height * channels), 0.0f)
    {
    }

    float& at(int x, int y, int channel)
    {
        return values[(static_cast<size_t>(wrap(y, height)) * width + wrap(x, width)) * channels + channel];
    }
    float at(int x, int y, int channel) const
    {
        return values[(static_cast<size_t>(wrap(y, height)) * width + wrap(x, width)) * channels + channel];
    }
    void setColour(int x, int y, const Colour& c)
    {
        at(x, y, 0) = c.r;
        at(x, y, 1) = c.g;
        at(x, y, 2) = c.b;
    }
    Colour colour(int x, int y) const { return {at(x, y, 0), at(x, y, 1), at(x, y, 2)}; }

    // Every pixel from a function of its centre's (u, v) in [0, 1).
    void fill(const std::function<void(int x, int y, float u, float v)>& paint)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                paint(x, y, (static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                      (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
    }

    // 8-bit pixels, bottom row first, as the image loaders deliver them.
    Image toImage() const
    {
        Image image;
        image.width = width;
        image.height = height;
        image.components = channels;
        image.pixels.reset(static_cast<uint8_t*>(std::malloc(values.size())));
        for (size_t i = 0; i < values.size(); ++i)
            image.pixels[i] = static_cast<uint8_t>(std::lround(std::clamp(values[i], 0.0f, 1.0f) * 255.0f));
        return image;
    }

    const int width;
    const int height;
    const int channels;

private:
    static int wrap(int value, int size) { return ((value % size) + size) % size; }

    std::vector<float> values;
};

// A tangent-space normal map of a tiling height field: x along u, y along
// v, z out of the surface, stored as (n + 1) / 2.
Picture normalMap(const Picture& height, float strength)
{
    Picture normals(height.width, height.height, 3);
    normals.fill([&](int x, int y, float, float) {
        float dx = (height.at(x + 1, y, 0) - height.at(x - 1, y, 0)) * 0.5f;
        float dy = (height.at(x, y + 1, 0) - height.at(x, y - 1, 0)) * 0.5f;
        Vec3 n = normalize(Vec3{-dx * strength, -dy * strength, 1.0f});
        normals.setColour(x, y, {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f});
    });
    return normals;
}

// The average of factor x factor blocks.
Picture shrink(const Picture& source, int factor)
{
    Picture out(source.width / factor, source.height / factor, source.channels);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < source.channels; ++c) {
                float sum = 0.0f;
                for (int sy = 0; sy < factor; ++sy)
                    for (int sx = 0; sx < factor; ++sx)
                        sum += source.at(x * factor + sx, y * factor + sy, c);
                out.at(x, y, c) = sum / static_cast<float>(factor * factor);
            }
    return out;
}

// Distance from p to the segment a-b, and how far along it (0..1) p lies.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b, float& along)
{
    float bx = b.x - a.x, by = b.y - a.y;
    float t = std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / (bx * bx + by * by), 0.0f, 1.0f);
    along = t;
    return std::hypot(p.x - (a.x + bx * t), p.y - (a.y + by * t));
}

// ---------------------------------------------------------------------------
// The layers a surface material is painted in: colour, height and gloss.

struct Material {
    Picture colour;
    Picture height;
    Picture gloss;
    explicit Material(int size) : colour(size, size, 3), height(size, size, 1), gloss(size, size, 1) {}
};

// Pine: needles in u [0, 0.75], two herringbone periods of a twig's spray
// seen from above, each centred on its twig; bark in u [0.75, 1].
Material paintPine()
{
    const int size = 512;
    Material pine(size);
    const int needleWidth = size * 3 / 4; // 384 px
    const int period = needleWidth / 2;   // 192 px
    const Colour background{0.015f, 0.045f, 0.025f};

    // Depth of the needle drawn at each pixel: needles drawn later lie lower
    // unless they stand higher.
    Picture depth(size, size, 1);
    pine.colour.fill([&](int x, int y, float u, float v) {
        if (x < needleWidth) {
            float n = tileFractal(u, v, 8, 3, 11u);
            pine.colour.setColour(x, y, background * (0.7f + 0.6f * n));
            pine.height.at(x, y, 0) = 0.1f * n;
            pine.gloss.at(x, y, 0) = 0.05f;
        } else {
            // Bark: deep vertical furrows, periodic across the strip.
            float across = static_cast<float>(x - needleWidth) / static_cast<float>(size - needleWidth);
            // Ridged noise stretched along the trunk: plates between furrows.
            float furrow = 1.0f - std::fabs(2.0f * tileFractal(across, v * 0.25f, 6, 4, 23u) - 1.0f);
            float grain = tileFractal(across, v, 16, 3, 29u);
            float h = std::pow(furrow, 2.5f) * 0.8f + grain * 0.2f;
            Colour dark{0.09f, 0.055f, 0.035f}, light{0.34f, 0.24f, 0.16f};
            pine.colour.setColour(x, y, mixColour(dark, light, h));
            pine.height.at(x, y, 0) = h;
            pine.gloss.at(x, y, 0) = 0.04f + 0.06f * grain;
        }
        depth.at(x, y, 0) = -1.0f;
    });

    Random random(0x9117u);
    for (int twig = 0; twig < 2; ++twig) {
        float centre = static_cast<float>(period * twig + period / 2);
        // The twig's stem.
        for (int y = 0; y < size; ++y)
            for (int x = static_cast<int>(centre) - 4; x <= static_cast<int>(centre) + 4; ++x) {
                float d = std::fabs(static_cast<float>(x) + 0.5f - centre) / 4.0f;
                if (d < 1.0f) {
                    pine.colour.setColour(x, y, mixColour(Colour{0.16f, 0.13f, 0.05f}, pine.colour.colour(x, y), d * d));
                    pine.height.at(x, y, 0) = 0.6f * std::sqrt(1.0f - d * d);
                    depth.at(x, y, 0) = 0.5f;
                }
            }
        // Needles in rows up the twig, pointing out and towards its tip (+v).
        for (int row = 0; row < size / 4; ++row) {
            for (int side = -1; side <= 1; side += 2) {
                float y0 = static_cast<float>(row * 4) + random.range(0.0f, 4.0f);
                float angle = random.range(0.75f, 1.05f); // from the twig's axis outward
                float length = random.range(70.0f, 100.0f);
                float radius = random.range(2.0f, 2.8f);
                float standing = random.next();
                Vec2 a{centre + static_cast<float>(side) * 3.0f, y0};
                Vec2 b{a.x + static_cast<float>(side) * std::sin(angle) * length, a.y + std::cos(angle) * length};
                float tone = random.range(0.75f, 1.15f);
                Colour base = Colour{0.05f, 0.19f, 0.09f} * tone, tip = Colour{0.12f, 0.33f, 0.2f} * tone;
                int x0 = static_cast<int>(std::min(a.x, b.x) - radius - 1), x1 = static_cast<int>(std::max(a.x, b.x) + radius + 1);
                int y1 = static_cast<int>(std::max(a.y, b.y) + radius + 1);
                for (int y = static_cast<int>(a.y - radius - 1); y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        // Needles stay inside their own twig's period.
                        if (x < period * twig || x >= period * (twig + 1))
                            continue;
                        float along;
                        float d = segmentDistance({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}, a, b, along);
                        float r = radius * (1.0f - 0.55f * along * along); // tapering to the tip
                        if (d >= r || depth.at(x, y, 0) > standing)
                            continue;
                        float profile = std::sqrt(1.0f - (d / r) * (d / r));
                        depth.at(x, y, 0) = standing;
                        // The midrib catches light; the edges fall into shade.
                        Colour c = mixColour(base, tip, along) * (0.55f + 0.45f * profile);
                        pine.colour.setColour(x, y, c);
                        pine.height.at(x, y, 0) = 0.35f + 0.4f * profile + 0.2f * standing;
                        pine.gloss.at(x, y, 0) = 0.22f + 0.25f * profile;
                    }
            }
        }
    }
    return pine;
}

// The metals: a 2 x 4 grid of bauble finishes, u round the bauble and v
// from its bottom pole to its top; a cell is twice as wide as tall, as the
// sphere's girth is twice its height. Cell order from the bottom row, left
// first: gold, red; blue, silver; green, purple; copper, ice.
Material paintMetal()
{
    const int size = 256;
    Material metal(size);
    const Colour tints[8] = {
        {0.85f, 0.62f, 0.22f}, {0.72f, 0.06f, 0.08f}, {0.08f, 0.18f, 0.62f}, {0.75f, 0.77f, 0.8f},
        {0.06f, 0.45f, 0.18f}, {0.42f, 0.1f, 0.55f},  {0.75f, 0.38f, 0.2f},  {0.62f, 0.8f, 0.92f},
    };
    const Colour gold = tints[0];
    metal.colour.fill([&](int x, int y, float u, float v) {
        int finish = (x / 128) + 2 * (y / 64);
        float cu = fract(u * 2.0f), cv = fract(v * 4.0f); // position in the cell
        Colour base = tints[finish];
        // A soft darkening towards the poles gives the sphere depth.
        float pole = 0.75f + 0.25f * std::sin(PI * cv);
        float brushed = tileFractal(u, v, 64, 2, 41u + static_cast<uint32_t>(finish));
        Colour c = base * (pole * (0.92f + 0.16f * brushed));
        float h = 0.5f + 0.05f * brushed, gloss = 0.85f;
        float glitter = hashUnit(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 77u);
        float band = std::fabs(cv - 0.5f); // distance from the equator
        switch (finish) {
        case 1: // red with a gold equator band dotted with pearls
            if (band < 0.06f) {
                float dots = std::hypot(fract(cu * 16.0f) - 0.5f, (cv - 0.5f) / 0.12f);
                c = gold * (0.9f + 0.2f * brushed);
                h = 0.7f + (dots < 0.3f ? 0.25f * std::sqrt(1.0f - dots / 0.3f) : 0.0f);
                if (dots < 0.3f)
                    c = Colour{0.95f, 0.92f, 0.85f};
            }
            break;
        case 2: // blue with two glitter bands
            if (std::fabs(band - 0.16f) < 0.04f) {
                c = Colour{0.8f, 0.85f, 0.95f} * (0.5f + 0.6f * glitter);
                h = 0.5f + 0.3f * glitter;
                gloss = 0.5f + 0.5f * glitter;
            }
            break;
        case 4: // green with thin gold meridians
            if (std::fabs(fract(cu * 8.0f) - 0.5f) < 0.06f) {
                c = gold;
                h = 0.75f;
            }
            break;
        case 5: // purple glitter all over
            c = base * (0.6f + 0.7f * glitter);
            h = 0.5f + 0.25f * glitter;
            gloss = 0.55f + 0.45f * glitter;
            break;
        case 6: // copper with ridged rings
            h = 0.5f + 0.25f * std::sin(cv * PI * 18.0f);
            c = base * (0.85f + 0.25f * std::sin(cv * PI * 18.0f));
            break;
        case 7: // frosted ice with a white snow cap
            c = mixColour(base, Colour{0.95f, 0.97f, 1.0f}, smoothstep(0.72f, 0.8f, cv)) * (0.8f + 0.3f * glitter);
            h = 0.5f + 0.12f * glitter;
            gloss = 0.45f;
            break;
        default: // polished gold and silver
            break;
        }
        metal.colour.setColour(x, y, c);
        metal.height.at(x, y, 0) = h;
        metal.gloss.at(x, y, 0) = gloss;
    });
    return metal;
}

// A five-pointed star's inside test, radius 1, point up.
bool insideStar(float x, float y)
{
    float angle = std::atan2(x, y); // 0 along +y
    float r = std::hypot(x, y);
    float sector = fract(angle / (TWO_PI / 5.0f) + 0.5f) - 0.5f; // -0.5..0.5 round each point
    float edge = mix(1.0f, 0.42f, std::fabs(sector) * 2.0f);
    return r < edge;
}

// Gift wrapping: three papers in u columns of 0.3 and a satin ribbon from
// u 0.9, every column tiling in v.
Material paintGift()
{
    const int size = 512;
    Material gift(size);
    const float column = 0.3f * size;
    gift.colour.fill([&](int x, int y, float u, float v) {
        float fibre = tileFractal(u, v, 64, 2, 5u);
        Colour c;
        float h = 0.5f + 0.08f * fibre, gloss = 0.25f;
        if (x < static_cast<int>(column)) {
            // Red paper with gold stars on a diagonal lattice.
            c = Colour{0.62f, 0.05f, 0.07f} * (0.9f + 0.2f * fibre);
            float cell = 64.0f;
            for (int k = 0; k < 2; ++k) {
                float ox = k * cell * 0.5f, oy = k * cell * 0.5f;
                float cx = std::floor((static_cast<float>(x) - ox) / cell) * cell + ox + cell * 0.5f;
                float cy = std::floor((static_cast<float>(y) - oy) / cell) * cell + oy + cell * 0.5f;
                float sx = (static_cast<float>(x) + 0.5f - cx) / 13.0f, sy = (static_cast<float>(y) + 0.5f - cy) / 13.0f;
                if (insideStar(sx, sy)) {
                    c = Colour{0.95f, 0.75f, 0.3f};
                    h = 0.75f;
                    gloss = 0.9f;
                }
            }
        } else if (x < static_cast<int>(2.0f * column)) {
            // Green paper with white dots and thin gold stripes.
            c = Colour{0.04f, 0.3f, 0.12f} * (0.9f + 0.2f * fibre);
            float lx = fract((static_cast<float>(x) - column) / 38.0f), ly = fract(static_cast<float>(y) / 32.0f);
            float dot = std::hypot(lx - 0.5f, ly - 0.5f);
            if (dot < 0.22f) {
                c = Colour{0.93f, 0.93f, 0.88f};
                h = 0.62f;
            }
            if (std::fabs(fract(static_cast<float>(y) / 128.0f) - 0.5f) < 0.025f) {
                c = Colour{0.9f, 0.7f, 0.28f};
                h = 0.68f;
                gloss = 0.85f;
            }
        } else if (x < static_cast<int>(3.0f * column)) {
            // Midnight blue paper with silver snowflakes.
            c = Colour{0.05f, 0.09f, 0.32f} * (0.9f + 0.2f * fibre);
            float cell = static_cast<float>(size) / 6.0f; // tiles in v
            float px = static_cast<float>(x) - 2.0f * column;
            float cx = std::floor(px / cell) * cell + cell * 0.5f;
            float row = std::floor(static_cast<float>(y) / cell);
            float shift = std::fmod(row, 2.0f) * cell * 0.5f;
            cx = std::floor((px - shift) / cell) * cell + cell * 0.5f + shift;
            float cy = row * cell + cell * 0.5f;
            float dx = px + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            float r = std::hypot(dx, dy);
            float arm = std::fabs(std::sin(3.0f * std::atan2(dy, dx)));
            if (r < 22.0f && (arm * r < 1.8f || (std::fabs(r - 14.0f) < 1.5f && arm < 0.35f) || r < 3.5f)) {
                c = Colour{0.85f, 0.88f, 0.95f};
                h = 0.7f;
                gloss = 0.8f;
            }
        } else {
            // Satin ribbon: gold, darker edges, a bright sheen, fine weave.
            float across = (u - 0.9f) / 0.1f;
            float edge = smoothstep(0.0f, 0.12f, across) * smoothstep(1.0f, 0.88f, across);
            float sheen = std::exp(-std::pow((across - 0.38f) / 0.12f, 2.0f));
            float weave = 0.5f + 0.5f * std::sin(static_cast<float>(y) * PI * 0.5f);
            c = Colour{0.78f, 0.55f, 0.16f} * (0.55f + 0.35f * edge + 0.35f * sheen) * (0.95f + 0.05f * weave);
            h = 0.5f + 0.15f * edge + 0.05f * weave;
            gloss = 0.55f + 0.35f * sheen;
        }
        gift.colour.setColour(x, y, c);
        gift.height.at(x, y, 0) = h;
        gift.gloss.at(x, y, 0) = gloss;
    });
    return gift;
}

// ---------------------------------------------------------------------------
// Overlays, sprites and look-up pictures.

// The lettering's glow: u along the line of text, v round each stroke, the
// front of a stroke (v 0.25) brightest; a slow shimmer runs along the line.
Picture paintMessage()
{
    Picture picture(256, 64, 3);
    picture.fill([&](int x, int y, float u, float v) {
        float front = 0.45f + 0.55f * std::pow(std::cos(PI * (v - 0.25f)), 2.0f);
        float shimmer = 0.8f + 0.2f * std::sin(u * TWO_PI * 3.0f) * tileNoise(u * 16.0f, 0.5f, 16, 3u);
        float sparkle = hashUnit(static_cast<uint32_t>(x), 0u, 9u) > 0.93f ? 0.25f : 0.0f;
        Colour warm{1.0f, 0.82f, 0.5f}, white{1.0f, 0.97f, 0.9f};
        Colour c = mixColour(warm, white, front * front) * (front * shimmer + sparkle);
        picture.setColour(x, y, c);
    });
    return picture;
}

// A key's face for the additive piano pass: u across the key, v from its
// inner end to its outer end; a bright rim round a softly lit face.
Picture paintPiano()
{
    Picture picture(128, 128, 3);
    picture.fill([&](int x, int y, float u, float v) {
        float edge = std::min(std::min(u, 1.0f - u) * 4.0f, std::min(v, 1.0f - v) * 8.0f); // 0 at the rim
        float rim = std::exp(-edge * edge * 6.0f);
        float face = 0.35f + 0.35f * v;
        float brightness = std::min(1.0f, face + rim * 0.9f);
        Colour ice{0.72f, 0.84f, 1.0f}, white{1.0f, 1.0f, 1.0f};
        picture.setColour(x, y, mixColour(ice, white, rim) * brightness);
    });
    return picture;
}

// The night palette across u (a key's glow shell takes its colour at the
// key's place round the ring), fading out up v.
Picture paintGradient()
{
    const Colour stops[] = {{0.12f, 0.22f, 0.95f}, {0.45f, 0.2f, 0.95f}, {0.9f, 0.25f, 0.75f},
                            {1.0f, 0.55f, 0.3f},   {1.0f, 0.82f, 0.35f}, {1.0f, 0.97f, 0.85f}};
    const int count = static_cast<int>(std::size(stops));
    Picture picture(256, 16, 3);
    picture.fill([&](int x, int y, float u, float v) {
        float at = u * static_cast<float>(count - 1);
        int i = std::min(static_cast<int>(at), count - 2);
        Colour c = mixColour(stops[i], stops[i + 1], smoothstep(0.0f, 1.0f, at - static_cast<float>(i)));
        float fade = std::pow(1.0f - v, 1.6f);
        picture.setColour(x, y, c * fade);
    });
    return picture;
}

// A soft sparkle: a round core with four long rays and four short ones.
Picture paintSparkle()
{
    Picture picture(64, 64, 4);
    picture.fill([&](int x, int y, float u, float v) {
        float dx = (u - 0.5f) * 2.0f, dy = (v - 0.5f) * 2.0f;
        float r = std::hypot(dx, dy);
        float core = std::exp(-r * r * 28.0f);
        float halo = std::exp(-r * r * 5.0f) * 0.25f;
        float rays = std::exp(-std::fabs(dx) * 40.0f) * std::exp(-std::fabs(dy) * 2.6f) +
                     std::exp(-std::fabs(dy) * 40.0f) * std::exp(-std::fabs(dx) * 2.6f);
        float diagonal = std::exp(-std::fabs(dx - dy) * 30.0f) * std::exp(-std::fabs(dx + dy) * 4.0f) +
                         std::exp(-std::fabs(dx + dy) * 30.0f) * std::exp(-std::fabs(dx - dy) * 4.0f);
        float fadeOut = smoothstep(1.0f, 0.8f, std::max(std::fabs(dx), std::fabs(dy)));
        float value = std::min(1.0f, (core + halo + 0.7f * rays + 0.3f * diagonal) * fadeOut);
        Colour tint = mixColour(Colour{1.0f, 0.9f, 0.7f}, Colour{1.0f, 1.0f, 1.0f}, core);
        picture.setColour(x, y, tint * value);
        picture.at(x, y, 3) = value;
    });
    return picture;
}

// Film grain with salt and pepper: independent per channel, mostly mid
// greys with rare black and white specks.
Picture paintSaltAndPepper()
{
    Picture picture(128, 128, 3);
    picture.fill([&](int x, int y, float, float) {
        for (int c = 0; c < 3; ++c) {
            float r = hashUnit(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 1000u + static_cast<uint32_t>(c));
            float grain = hashUnit(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 2000u + static_cast<uint32_t>(c));
            picture.at(x, y, c) = r < 0.04f ? 0.0f : r > 0.96f ? 1.0f : 0.3f + 0.4f * grain;
        }
    });
    return picture;
}

// A soft round light: bright centre, a faint ring, black at the border so
// that the projector clamps to darkness.
Picture paintPointLight()
{
    Picture picture(128, 128, 4);
    picture.fill([&](int x, int y, float u, float v) {
        float r = std::hypot(u - 0.5f, v - 0.5f) / 0.47f;
        float falloff = r < 1.0f ? std::pow(1.0f - r * r, 2.0f) : 0.0f;
        float ring = 0.12f * std::exp(-std::pow((r - 0.62f) / 0.06f, 2.0f));
        float value = std::min(1.0f, falloff + ring * (r < 1.0f ? 1.0f : 0.0f));
        picture.setColour(x, y, Colour{1.0f, 1.0f, 1.0f} * value);
        picture.at(x, y, 3) = value;
    });
    return picture;
}

// The cube light's shade: soft coloured spots spread evenly over the
// sphere of directions, in the palette of the tree's lights. Painted from
// the direction of every texel, so the faces meet without seams.
Colour cubeLightColour(const Vec3& direction)
{
    const Colour palette[6] = {{1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 1.0f},
                               {1.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 1.0f}};
    const int spots = 110;
    Colour light{0.03f, 0.03f, 0.05f};
    for (int i = 0; i < spots; ++i) {
        // Points of a Fibonacci spiral.
        float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / static_cast<float>(spots);
        float r = std::sqrt(1.0f - y * y);
        float angle = static_cast<float>(i) * 2.39996f;
        Vec3 centre{r * std::cos(angle), y, r * std::sin(angle)};
        float cosine = dot(direction, centre);
        float spot = smoothstep(0.984f, 0.995f, cosine);
        light = light + palette[i % 6] * spot;
    }
    return light;
}

// The six faces in the order +x, -x, +y, -y, +z, -z; row 0 of each is the
// face's t = 0 edge, as GL lays cube faces out.
std::vector<Picture> paintCubeLight()
{
    std::vector<Picture> faces;
    for (int face = 0; face < 6; ++face) {
        Picture picture(128, 128, 3);
        picture.fill([&](int x, int y, float s, float t) {
            float sc = 2.0f * s - 1.0f, tc = 2.0f * t - 1.0f;
            Vec3 d;
            switch (face) {
            case 0: d = {1.0f, -tc, -sc}; break;
            case 1: d = {-1.0f, -tc, sc}; break;
            case 2: d = {sc, 1.0f, tc}; break;
            case 3: d = {sc, -1.0f, -tc}; break;
            case 4: d = {sc, -tc, 1.0f}; break;
            default: d = {-sc, -tc, -1.0f}; break;
            }
            picture.setColour(x, y, cubeLightColour(normalize(d)));
        });
        faces.push_back(std::move(picture));
    }
    return faces;
}

// The night grade: gentle contrast, cool blue shadows, warm highlights.
Colour grade(const Colour& in)
{
    float l = luminance(in);
    auto curve = [](float c) { return mix(c, c * c * (3.0f - 2.0f * c), 0.22f); };
    Colour c{curve(in.r), curve(in.g), curve(in.b)};
    float shadow = (1.0f - l) * (1.0f - l) * l * 4.0f; // strongest in the dark mid-tones, none at black
    float highlight = l * l * (1.0f - l) * 4.0f;       // strongest in the light mid-tones, none at white
    c = c + Colour{-0.025f, 0.0f, 0.06f} * shadow + Colour{0.05f, 0.02f, -0.04f} * highlight;
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)};
}

// A 16 x 16 x 16 colour look-up table as a strip of 16 slices of 16 x 16
// (the loader's 3D layout): red along x, green along y within a slice,
// blue by slice, slice 0 at the bottom.
Picture paintColourMap()
{
    const int n = 16;
    Picture picture(n, n * n, 3);
    picture.fill([&](int x, int y, float, float) {
        Colour identity{static_cast<float>(x) / (n - 1), static_cast<float>(y % n) / (n - 1), static_cast<float>(y / n) / (n - 1)};
        picture.setColour(x, y, grade(identity));
    });
    return picture;
}

// Smooth tiling noise, a different field in each channel.
Picture paintNoise()
{
    Picture picture(256, 256, 3);
    picture.fill([&](int x, int y, float u, float v) {
        for (int c = 0; c < 3; ++c)
            picture.at(x, y, c) = std::clamp((tileFractal(u, v, 4, 5, 300u + 100u * static_cast<uint32_t>(c)) - 0.5f) * 1.6f + 0.5f, 0.0f, 1.0f);
    });
    return picture;
}

// Where a ray enters a box turned by `angle` about y, or -1 when it misses.
float rayBox(const Vec3& origin, const Vec3& ray, const Vec3& centre, const Vec3& half, float angle)
{
    Vec3 o = rotateY(origin - centre, -angle), d = rotateY(ray, -angle);
    float enter = -1e9f, leave = 1e9f;
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, hs[3] = {half.x, half.y, half.z};
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(ds[k]) < 1e-9f) {
            if (std::fabs(os[k]) > hs[k])
                return -1.0f;
            continue;
        }
        float a = (-hs[k] - os[k]) / ds[k], b = (hs[k] - os[k]) / ds[k];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter <= leave && enter > 0.0f ? enter : -1.0f;
}

// What a spot light above the gifts sees of the scene, as depth along its
// rays: the tiered cone of the tree, the gifts on their ring and the
// ground. Near is dark, far light.
Picture paintShadowDepth()
{
    const int size = 256;
    const Vec3 eye{2.6f, 5.4f, 3.6f}, target{0.0f, 1.3f, 0.0f};
    const float nearPlane = 2.0f, farPlane = 11.0f, halfFov = 0.42f;
    Vec3 forward = normalize(target - eye);
    Vec3 right = normalize(cross(forward, Vec3{0, 1, 0}));
    Vec3 up = cross(right, forward);
    // The tree's outline: drooping tiers inside the ribbons, a trunk below.
    auto treeRadius = [](float y) {
        if (y < 0.0f || y > 3.5f)
            return -1.0f;
        if (y < 0.2f)
            return 0.09f;
        float tier = fract((y - 0.2f) / 0.235f);
        float limit = 0.01f + 0.79f * (3.5f - y) / 3.3f - 0.03f;
        return std::max(0.02f, limit * (0.72f + 0.28f * (1.0f - tier)));
    };
    Picture picture(size, size, 1);
    picture.fill([&](int x, int y, float u, float v) {
        float sx = (2.0f * u - 1.0f) * std::tan(halfFov), sy = (2.0f * v - 1.0f) * std::tan(halfFov);
        Vec3 ray = normalize(forward + right * sx + up * sy);
        float hit = farPlane;
        if (ray.y < 0.0f)
            hit = std::min(hit, -eye.y / ray.y);
        for (int gift = 0; gift < 32; ++gift) {
            float angle = TWO_PI * static_cast<float>(gift) / 32.0f;
            Vec3 centre{2.1f * std::cos(angle), 0.45f, -2.1f * std::sin(angle)};
            float t = rayBox(eye, ray, centre, {0.13f, 0.13f, 0.13f}, angle);
            if (t > 0.0f)
                hit = std::min(hit, t);
        }
        // March the tree only where the ray is inside its bounding cylinder.
        float a = ray.x * ray.x + ray.z * ray.z, b = 2.0f * (eye.x * ray.x + eye.z * ray.z);
        float c = eye.x * eye.x + eye.z * eye.z - 0.85f * 0.85f, disc = b * b - 4.0f * a * c;
        if (disc > 0.0f) {
            float t0 = (-b - std::sqrt(disc)) / (2.0f * a), t1 = std::min((-b + std::sqrt(disc)) / (2.0f * a), hit);
            for (float t = std::max(t0, nearPlane); t < t1; t += 0.006f) {
                Vec3 p = eye + ray * t;
                if (std::hypot(p.x, p.z) < treeRadius(p.y)) {
                    hit = t;
                    break;
                }
            }
        }
        picture.at(x, y, 0) = std::clamp((hit - nearPlane) / (farPlane - nearPlane), 0.0f, 1.0f);
    });
    return picture;
}

// ---------------------------------------------------------------------------
// Output.

bool savePNG(const std::string& path, const Picture& picture)
{
    return ImageEncoder::savePNG(path, picture.toImage());
}

bool saveJPEG(const std::string& path, const Picture& picture, int quality)
{
    return ImageEncoder::saveJPEG(path, picture.toImage(), quality);
}

bool writeAll(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(fs::path(folder) / "cubemaps", error);
    auto at = [&](const char* name) { return (fs::path(folder) / name).string(); };
    bool ok = true;
    auto check = [&](bool written, const char* name) {
        if (!written)
            std::fprintf(stderr, "maketextures: cannot write %s\n", at(name).c_str());
        ok = ok && written;
    };

    // Surfaces: colour as JPEG (large, forgiving), gloss as grey PNG at half
    // size, normals as PNG (exact directions).
    struct Surface {
        const char* prefix;
        Material material;
        bool jpeg;
        float bump;
    };
    Surface surfaces[] = {{"pine", paintPine(), true, 6.0f}, {"metal", paintMetal(), false, 3.0f}, {"gift", paintGift(), true, 2.5f}};
    for (Surface& surface : surfaces) {
        std::string base = surface.prefix;
        std::string diffuse = base + (surface.jpeg ? "-diff.jpg" : "-diff.png");
        check(surface.jpeg ? saveJPEG(at(diffuse.c_str()), surface.material.colour, 90) : savePNG(at(diffuse.c_str()), surface.material.colour),
              diffuse.c_str());
        std::string gloss = base + "-specular.png";
        check(savePNG(at(gloss.c_str()), shrink(surface.material.gloss, surface.material.gloss.width > 256 ? 2 : 1)), gloss.c_str());
        std::string bump = base + "-dot3.png";
        check(savePNG(at(bump.c_str()), normalMap(surface.material.height, surface.bump)), bump.c_str());
    }

    Picture white(8, 8, 3), flat(8, 8, 3);
    white.fill([&](int x, int y, float, float) { white.setColour(x, y, {1.0f, 1.0f, 1.0f}); });
    flat.fill([&](int x, int y, float, float) { flat.setColour(x, y, {0.5f, 0.5f, 1.0f}); });
    check(savePNG(at("white.png"), white), "white.png");
    check(savePNG(at("default-dot3.png"), flat), "default-dot3.png");

    check(savePNG(at("message1.png"), paintMessage()), "message1.png");
    check(savePNG(at("piano.png"), paintPiano()), "piano.png");
    check(savePNG(at("gradient.png"), paintGradient()), "gradient.png");
    check(savePNG(at("particle2.png"), paintSparkle()), "particle2.png");
    check(savePNG(at("saltogpepper.png"), paintSaltAndPepper()), "saltogpepper.png");
    check(savePNG(at("pointlight.png"), paintPointLight()), "pointlight.png");
    std::vector<Picture> faces = paintCubeLight();
    for (int face = 0; face < 6; ++face) {
        std::string name = "cubemaps/viruslight_c0" + std::to_string(face) + ".png";
        check(savePNG(at(name.c_str()), faces[static_cast<size_t>(face)]), name.c_str());
    }
    check(savePNG(at("color_map.png"), paintColourMap()), "color_map.png");
    check(savePNG(at("noise.png"), paintNoise()), "noise.png");
    check(savePNG(at("spotlight_sm_01.png"), paintShadowDepth()), "spotlight_sm_01.png");
    return ok;
}
}

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "Usage: %s FOLDER\nPaints every image texture of the demo into FOLDER (the layout of data/textures/).\n",
                     argv[0]);
        return argc == 2 ? 0 : 2;
    }
    return writeAll(argv[1]) ? 0 : 1;
}

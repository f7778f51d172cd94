// Draws what the demo's cameras see, before any renderer exists: a contact
// sheet of line drawings of the set (the tree and its ribbon lights, the
// piano ring with the keys the notes light, the gifts, the messages, the
// twister bands and the scene's lights) from the current camera at chosen
// beats, with the settings' camera, lens and time envelopes applied.
//   shotsheet SCENE.lwz SETTINGS.dat OUT.png [--from B] [--to B] [--step B] [--columns N] [--size WxH]
#include "content/LightwaveSceneLoader.h"
#include "core/GzipStream.h"
#include "core/Matrix.h"
#include "rend/ImageEncoder.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "settings/SettingsText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr float TWO_PI = 6.2831853f;

struct Colour {
    uint8_t r, g, b;
};

// The palette the part gives its generated lights.
const Colour PALETTE[6] = {{255, 128, 128}, {128, 255, 128}, {128, 128, 255},
                           {255, 255, 128}, {128, 255, 255}, {255, 128, 255}};

class Sheet {
public:
    // The pixel buffer holds width × height × 3 bytes in rows of RGB, starting at zero, so any
    // area nothing draws on stays black.
    Sheet(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width * height) * 3) {}

    // Each channel takes the larger of the old and new value, so lines that cross brighten instead
    // of covering each other, and the order of drawing does not change the result. Points off the
    // sheet are dropped.
    void set(int x, int y, Colour c)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = std::max(p[0], c.r);
        p[1] = std::max(p[1], c.g);
        p[2] = std::max(p[2], c.b);
    }
    // Unlike set, fill overwrites the pixels. Main uses it to clear each tile's background before
    // drawing, and the labels use it so their glyphs sit on top of the lines.
    void fill(int x0, int y0, int w, int h, Colour c)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) {
                    uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
                    p[0] = c.r, p[1] = c.g, p[2] = c.b;
                }
    }
    // Fails if the encoder returned no bytes or if the stream could not be opened or written.
    bool save(const std::string& path) const
    {
        ImageEncoder::PNGDescription png;
        png.width = width;
        png.height = height;
        png.rows = pixels;
        const std::string bytes = ImageEncoder::encodePNG(png);
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return !bytes.empty() && bool(out);
    }

    const int width, height;

private:
    std::vector<uint8_t> pixels;
};

// A 3 x 5 font for the frame labels.
void glyph(Sheet& sheet, int x, int y, char c, Colour colour)
{
    // Each entry is 15 characters read row by row in a 3-wide, 5-tall grid, where '1' marks a lit
    // cell.
    static const char* const DIGITS[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                           "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                           "111101111101111", "111101111001111"};
    const char* bits = nullptr;
    if (c >= '0' && c <= '9')
        bits = DIGITS[c - '0'];
    else if (c == 'c')
        bits = "000111100100111";
    else if (c == 'f')
        bits = "011100110100100";
    else if (c == '.')
        bits = "000000000000010";
    // Any other character, the space included, draws nothing but still takes its 8-pixel slot in
    // label.
    if (!bits)
        return;
    // Each cell is a 2 × 2 block, so a glyph covers 6 × 10 pixels.
    for (int i = 0; i < 15; ++i)
        if (bits[i] == '1')
            sheet.fill(x + (i % 3) * 2, y + (i / 3) * 2, 2, 2, colour);
}

void label(Sheet& sheet, int x, int y, const std::string& text, Colour colour)
{
    for (size_t i = 0; i < text.size(); ++i)
        glyph(sheet, x + static_cast<int>(i) * 8, y, text[i], colour);
}

// One frame: world lines projected through a camera into a tile of the sheet.
class Frame {
public:
    // The camera's projection times view is copied into clip here, so the camera must already be
    // updated and given its field of view and aspect before a Frame is built.
    Frame(Sheet& sheet, const Camera& camera, int x0, int y0, int w, int h)
        : sheet(sheet), clip(multiply(camera.projection, camera.view)), nearPlane(camera.nearPlane), x0(x0), y0(y0),
          w(w), h(h)
    {
    }

    void line(const Vector3& a, const Vector3& b, Colour colour)
    {
        float pa[4], pb[4];
        toClip(a, pa);
        toClip(b, pb);
        // Cut the segment at the near plane.
        if (pa[3] < nearPlane && pb[3] < nearPlane)
            return;
        if (pa[3] < nearPlane || pb[3] < nearPlane) {
            float* behind = pa[3] < nearPlane ? pa : pb;
            const float* front = pa[3] < nearPlane ? pb : pa;
            // Example: behind w = 0.1, front w = 2.1 and nearPlane 0.25 give t = 0.15 / 2 = 0.075,
            // which moves the behind end 7.5% of the way to the front end, where w is exactly
            // 0.25.
            const float t = (nearPlane - behind[3]) / (front[3] - behind[3]);
            for (int i = 0; i < 4; ++i)
                behind[i] += t * (front[i] - behind[i]);
        }
        float ax, ay, bx, by;
        toTile(pa, ax, ay);
        toTile(pb, bx, by);
        // One sample per pixel of the longer span, plus one, is capped at 4000 so that a nearly
        // clipped end cannot make a huge loop. Example: a span of 100 × 30 pixels gives 101 steps
        // and 102 samples, each under a pixel apart.
        const int steps = static_cast<int>(std::min(4000.0f, std::max(std::fabs(bx - ax), std::fabs(by - ay)))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            plot(ax + t * (bx - ax), ay + t * (by - ay), colour);
        }
    }

    // The disc is tested by its centre only: if the centre is short of the near plane, the whole
    // dot is skipped.
    void dot(const Vector3& p, int radius, Colour colour)
    {
        float c[4];
        toClip(p, c);
        if (c[3] < nearPlane)
            return;
        float x, y;
        toTile(c, x, y);
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy <= radius * radius)
                    plot(x + static_cast<float>(dx), y + static_cast<float>(dy), colour);
    }

private:
    void toClip(const Vector3& p, float out[4]) const
    {
        const float in[4] = {p.x, p.y, p.z, 1.0f};
        transform4(clip, in, out);
    }
    void toTile(const float c[4], float& x, float& y) const
    {
        // Normalised device coordinates from −1 to 1 fill the tile, and y is flipped so that +y is
        // up. A point with c[0]/c[3] = 0 lands at x0 + w/2.
        x = static_cast<float>(x0) + (c[0] / c[3] * 0.5f + 0.5f) * static_cast<float>(w);
        y = static_cast<float>(y0) + (0.5f - c[1] / c[3] * 0.5f) * static_cast<float>(h);
    }
    void plot(float x, float y, Colour colour)
    {
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        // Clipping to the tile, not only to the sheet, keeps each frame's lines out of its
        // neighbours.
        if (px >= x0 && py >= y0 && px < x0 + w && py < y0 + h)
            sheet.set(px, py, colour);
    }

    Sheet& sheet;
    Matrix4 clip;
    float nearPlane;
    int x0, y0, w, h;
};

// Smoothstep on [0, 1], with the input clamped. smooth(0.5) = 0.25 × 2 = 0.5.
float smooth(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// The set as the main part builds and moves it at a beat.
void drawSet(Frame& frame, const settings::Stream& part, float beat, const std::vector<Ref<Light>>& lights)
{
    const Colour grid{40, 44, 60}, foliage{40, 150, 70}, white{230, 230, 230};
    // Six rings of 48 segments with radii 1 to 6 on the y = 0 plane.
    for (int r = 1; r <= 6; ++r)
        for (int i = 0; i < 48; ++i) {
            const float a = TWO_PI * static_cast<float>(i) / 48.0f, b = TWO_PI * static_cast<float>(i + 1) / 48.0f;
            frame.line({r * std::sin(a), 0, r * std::cos(a)}, {r * std::sin(b), 0, r * std::cos(b)}, grid);
        }
    // Foliage: rings and lines down the cone.
    auto radiusAt = [](float y) { return 0.01f + 0.79f * (3.5f - y) / 3.3f; };
    // The cone's radius falls linearly from 0.8 at y = 0.2 to 0.01 at y = 3.5.
    for (float y = 0.2f; y <= 3.45f; y += 0.25f)
        for (int i = 0; i < 24; ++i) {
            const float a = TWO_PI * static_cast<float>(i) / 24.0f, b = TWO_PI * static_cast<float>(i + 1) / 24.0f;
            frame.line({radiusAt(y) * std::sin(a), y, radiusAt(y) * std::cos(a)},
                       {radiusAt(y) * std::sin(b), y, radiusAt(y) * std::cos(b)}, foliage);
        }
    for (int i = 0; i < 12; ++i) {
        const float a = TWO_PI * static_cast<float>(i) / 12.0f;
        frame.line({0.8f * std::sin(a), 0.2f, 0.8f * std::cos(a)}, {0, 3.5f, 0}, foliage);
    }
    frame.line({0, 0, 0}, {0, 0.3f, 0}, {120, 80, 40});
    frame.dot({0, 3.65f, 0}, 3, {255, 230, 90});
    // Ribbons and their 112 lights.
    int index = 0;
    // Seven ribbons of 16 points each give the 112 dots, and the palette index runs on across
    // ribbons. The pair (cos a + sin a, cos a − sin a) has length √2, so each point lies √2·d from
    // the axis.
    for (int r = 0; r < 7; ++r) {
        Vector3 previous;
        for (int k = 0; k <= 15; ++k) {
            const float u = static_cast<float>(k) / 15.0f;
            const float a = static_cast<float>(k) * TWO_PI / 15.0f + static_cast<float>(r) * TWO_PI / 7.0f;
            const float d = u * 0.79f + 0.01f, y = (1.0f - u) * 3.3f + 0.2f;
            const Vector3 point{d * (std::cos(a) + std::sin(a)), y, d * (std::cos(a) - std::sin(a))};
            if (k > 0)
                frame.line(previous, point, {110, 110, 120});
            frame.dot(point, 1, PALETTE[index++ % 6]);
            previous = point;
        }
    }
    // Piano keys, lit by the notes of the last note length.
    std::vector<float> glow(14, 0.0f);
    // Only notes still sounding at this beat count, meaning ones that started no more than
    // noteDuration before it.
    for (const EnvelopeKey* key = part.notes->firstKey(); key; key = key->next)
        if (key->time <= beat && key->time + part.noteDuration > beat) {
            const int note = static_cast<int>(key->value);
            const float k = (beat - key->time) / part.noteDuration;
            // The level rises over the first 10% of the note, holds until 20%, then fades to zero
            // at the end. Example: k = 0.6 gives smooth(6) − smooth(0.5) = 1 − 0.5 = 0.5.
            const float level = smooth(k / 0.1f) - smooth((k - 0.2f) / 0.8f);
            glow[static_cast<size_t>(note % 14)] = std::max(glow[static_cast<size_t>(note % 14)], level);
            // A note lights two keys seven apart on the ring of 14, that is, opposite each other.
            // Where notes overlap, the brighter level wins.
            glow[static_cast<size_t>((note + 7) % 14)] = std::max(glow[static_cast<size_t>((note + 7) % 14)], level);
        }
    for (int k = 0; k < 14; ++k) {
        const float a = static_cast<float>(k) * TWO_PI / 14.0f, half = TWO_PI / 14.0f * 0.4f;
        // Glow 0 gives 70 and glow 1 gives 255. Blue is 40 more, clamped at 255.
        const uint8_t bright = static_cast<uint8_t>(70 + 185 * glow[static_cast<size_t>(k)]);
        const Colour colour{bright, bright, static_cast<uint8_t>(std::min(255, bright + 40))};
        const Vector3 corners[4] = {{1.0f * std::sin(a - half), 0.02f, 1.0f * std::cos(a - half)},
                                    {1.45f * std::sin(a - half), 0.02f, 1.45f * std::cos(a - half)},
                                    {1.45f * std::sin(a + half), 0.02f, 1.45f * std::cos(a + half)},
                                    {1.0f * std::sin(a + half), 0.02f, 1.0f * std::cos(a + half)}};
        for (int c = 0; c < 4; ++c)
            frame.line(corners[c], corners[(c + 1) % 4], colour);
        // A diagonal marks keys lit past 0.3, so they stand out even where the brightness differs
        // little.
        if (glow[static_cast<size_t>(k)] > 0.3f)
            frame.line(corners[0], corners[2], colour);
    }
    // Gifts and their lights, risen from beat 188.
    const float m = smooth((beat - 188.0f) / 4.0f);
    if (m > 0.0f) {
        // 32 squares in the xy plane orbit at 0.3 radians per beat, each bobbing in height with
        // sin 3a. Their half-size s varies with sin 4a and is at most 0.15·m.
        for (int j = 0; j < 32; ++j) {
            const float a = 0.3f * beat + static_cast<float>(j) * TWO_PI / 32.0f;
            const Vector3 c{1.5f * (std::cos(a) + std::sin(a)), 0.25f * std::sin(3 * a) + 0.5f,
                            1.5f * (std::cos(a) - std::sin(a))};
            const float s = (0.2f * std::sin(4 * a) + 0.8f) * 0.25f * m * 0.6f;
            frame.line({c.x - s, c.y - s, c.z}, {c.x + s, c.y - s, c.z}, PALETTE[j % 6]);
            frame.line({c.x + s, c.y - s, c.z}, {c.x + s, c.y + s, c.z}, PALETTE[j % 6]);
            frame.line({c.x + s, c.y + s, c.z}, {c.x - s, c.y + s, c.z}, PALETTE[j % 6]);
            frame.line({c.x - s, c.y + s, c.z}, {c.x - s, c.y - s, c.z}, PALETTE[j % 6]);
        }
        // Eleven lights orbit the other way, one unit higher and a little farther out than the
        // gifts.
        for (int i = 0; i < 11; ++i) {
            const float a = -(0.3f * beat + static_cast<float>(i) * TWO_PI / 11.0f);
            frame.dot({1.75f * (std::cos(a) + std::sin(a)), 0.25f * std::sin(3 * a) + 1.5f,
                       1.75f * (std::cos(a) - std::sin(a))},
                      2, PALETTE[i % 6]);
        }
    }
    // The message: 3 x 0.45 at y 4.3 facing +z, its number at the left end
    // (so that it reads backwards from behind).
    if (beat >= 64.0f && beat != 119.0f) {
        const Colour cyan{90, 220, 255};
        const float l = -1.5f, r = 1.5f, b = 4.075f, t = 4.525f;
        frame.line({l, b, 0}, {r, b, 0}, cyan);
        frame.line({r, b, 0}, {r, t, 0}, cyan);
        frame.line({r, t, 0}, {l, t, 0}, cyan);
        frame.line({l, t, 0}, {l, b, 0}, cyan);
        const float x = l + 0.2f;
        if (beat < 119.0f) {
            frame.line({x + 0.15f, b + 0.05f, 0}, {x + 0.15f, t - 0.05f, 0}, cyan);
            frame.line({x + 0.15f, t - 0.05f, 0}, {x + 0.05f, t - 0.15f, 0}, cyan);
        } else {
            frame.line({x, t - 0.05f, 0}, {x + 0.25f, t - 0.05f, 0}, cyan);
            frame.line({x + 0.25f, t - 0.05f, 0}, {x + 0.25f, 4.3f, 0}, cyan);
            frame.line({x + 0.25f, 4.3f, 0}, {x, 4.3f, 0}, cyan);
            frame.line({x, 4.3f, 0}, {x, b + 0.05f, 0}, cyan);
            frame.line({x, b + 0.05f, 0}, {x + 0.25f, b + 0.05f, 0}, cyan);
        }
    }
    // The twister bands at the twister's time.
    const float twisterTime = beat * 0.25f;
    for (int k = 0; k < settings::TWISTERS; ++k) {
        const float* base = part.twisterPosition[k];
        const float* p = part.twisterParams[k];
        // p[0] scales the band's height and p[1] its width. p[2] gives full turns per unit of
        // height, and p[3] gives the spin per unit of twister time. A local x of ±0.5 marks the
        // two edges.
        auto place = [&](float x, float y) {
            const float angle = p[2] * TWO_PI * y + p[3] * twisterTime;
            const float lx = x * p[1];
            // A turn about y as the engine's heading matrix makes it, with z = 0.
            return Vector3{base[0] + lx * std::cos(angle), base[1] + y * p[0], base[2] + lx * std::sin(angle)};
        };
        // Forty slices per band, with a rung across every fourth slice.
        for (int i = 0; i < 40; ++i) {
            const float y0 = static_cast<float>(i) / 40.0f, y1 = static_cast<float>(i + 1) / 40.0f;
            frame.line(place(-0.5f, y0), place(-0.5f, y1), {200, 120, 60});
            frame.line(place(0.5f, y0), place(0.5f, y1), {200, 120, 60});
            if (i % 4 == 0)
                frame.line(place(-0.5f, y0), place(0.5f, y0), {120, 70, 40});
        }
    }
    // The scene's lights: a mark where each stands and a stroke where it shines.
    for (const Ref<Light>& light : lights) {
        const Matrix4& world = light->transform.world;
        const Vector3 p = light->transform.worldPosition;
        // The third column of the world matrix gives the stroke's direction, one unit long from
        // the light.
        const Vector3 d{world(0, 2), world(1, 2), world(2, 2)};
        frame.dot(p, 2, white);
        frame.line(p, {p.x + d.x, p.y + d.y, p.z + d.z}, white);
    }
}

// Accepts only text that parses completely to a finite float, so "8x" and "inf" are rejected.
bool number(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

const char* const USAGE =
    "usage: shotsheet SCENE.lwz SETTINGS.dat OUT.png [--from B] [--to B] [--step B] [--columns N] [--size WxH]\n"
    "Draws the set from the demo's current camera every step beats (default 0 to 311, every 8)\n"
    "as a sheet of labelled frames: beat, camera number and field of view.\n";
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Columns are read as a float like the other options and are truncated to an int later.
    float from = 0.0f, to = 311.0f, step = 8.0f, columns = 6.0f, tileWidth = 256.0f, tileHeight = 144.0f;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        float* target = option == "--from" ? &from : option == "--to" ? &to : option == "--step" ? &step
                        : option == "--columns"                                                    ? &columns
                                                                                                   : nullptr;
        // --size takes "WxH", and both values must be at least 16.
        if (option == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%fx%f", &tileWidth, &tileHeight) != 2 || tileWidth < 16 || tileHeight < 16) {
                std::fputs(USAGE, stderr);
                return 2;
            }
            continue;
        }
        // Every option but --size needs a following number. Step and column count are checked
        // after each option, so a bad value fails wherever it appears.
        if (!target || i + 1 >= argc || !number(argv[++i], *target) || step <= 0.0f || columns < 1.0f) {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }

    Ref<LightwaveSceneLoader> loader(new LightwaveSceneLoader(160.0f));
    if (!loader->open(argv[1])) {
        std::fprintf(stderr, "shotsheet: %s is not a readable LightWave scene\n", argv[1]);
        return 1;
    }
    settings::Stream part;
    std::string error;
    // The settings are read through a gzip stream. When the file opens but reading fails, the
    // reader's error text is printed.
    gzifstream settingsFile(argv[2]);
    if (!settingsFile.is_open() || !settings::read(settingsFile, part, error)) {
        std::fprintf(stderr, "shotsheet: %s: %s\n", argv[2], error.empty() ? "cannot open" : error.c_str());
        return 1;
    }
    Ref<Node> root(new Group());
    std::vector<Ref<Camera>> cameras;
    loader->createCameras(root, cameras, 45.0f, 0.25f, 256.0f);
    Ref<Node> lightRoot(new Group());
    loader->createLights(lightRoot);
    std::vector<Ref<Light>> lights;
    // Every Light among the nodes linked by nextSibling from lightRoot is collected. Other node
    // types are skipped.
    for (Node* node = lightRoot->nextSibling.get(); node; node = node->nextSibling.get())
        if (Light* light = dynamic_cast<Light*>(node))
            lights.emplace_back(light);
    if (cameras.empty()) {
        std::fprintf(stderr, "shotsheet: %s has no camera\n", argv[1]);
        return 1;
    }

    std::vector<float> beats;
    // The small tolerance keeps `to` in the list despite rounding in the repeated sum. The
    // defaults give 0, 8, …, 304, which is 39 beats.
    for (float beat = from; beat <= to + 1e-4f; beat += step)
        beats.push_back(beat);
    const int perRow = static_cast<int>(columns), w = static_cast<int>(tileWidth), h = static_cast<int>(tileHeight);
    // Rounds up. Example: 39 beats at 6 per row gives (39 + 5) / 6 = 7 rows, on a sheet of 6 × 258
    // by 7 × 146 pixels, with a 2-pixel gutter after each tile.
    const int rows = static_cast<int>((beats.size() + static_cast<size_t>(perRow) - 1) / static_cast<size_t>(perRow));
    Sheet sheet(perRow * (w + 2), rows * (h + 2));
    const Envelope& cameraChoice = *part.envelopes[0];
    for (size_t i = 0; i < beats.size(); ++i) {
        const float beat = beats[i];
        const int x0 = static_cast<int>(i % static_cast<size_t>(perRow)) * (w + 2);
        const int y0 = static_cast<int>(i / static_cast<size_t>(perRow)) * (h + 2);
        sheet.fill(x0, y0, w, h, {8, 10, 24});
        // The first envelope picks the camera: its value is floored and clamped to the cameras
        // that exist. Example: 2.7 chooses camera 2, and with three cameras a value of 5 also
        // chooses camera 2.
        const int index = std::clamp(static_cast<int>(std::floor(cameraChoice.evaluate(beat))), 0,
                                     static_cast<int>(cameras.size()) - 1);
        Camera& camera = *cameras[static_cast<size_t>(index)];
        // The camera and every light are moved to the same animation time: envelope 2 times the
        // sum of envelope 1 and the beat.
        const float animation = part.envelopes[2]->evaluate(beat) * (part.envelopes[1]->evaluate(beat) + beat);
        camera.update(animation);
        for (const Ref<Light>& light : lights)
            light->update(animation);
        // The base field of view is 10 before beat 32, eases up to 45 by beat 64 (27.5 at beat
        // 48), and envelope 5 is added on top.
        camera.setFov(part.envelopes[5]->evaluate(beat) + 10.0f + 35.0f * smooth((beat - 32.0f) / 32.0f));
        camera.setAspect(tileWidth / tileHeight);
        Frame frame(sheet, camera, x0, y0, w, h);
        drawSet(frame, part, beat, lights);
        char text[64];
        // The label reads like "24 c2 f45". The glyph font covers only digits, 'c', 'f' and '.',
        // so other characters leave blank slots.
        std::snprintf(text, sizeof text, "%g c%d f%.0f", static_cast<double>(beat), index, static_cast<double>(camera.fov));
        label(sheet, x0 + 3, y0 + 3, text, {255, 255, 255});
    }
    // The sheet is written once, after every tile is drawn, and a failed write makes the exit
    // status 1.
    if (!sheet.save(argv[3])) {
        std::fprintf(stderr, "shotsheet: unable to write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

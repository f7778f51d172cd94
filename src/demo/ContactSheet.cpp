// Thumbnails by box filtering, laid out in rows with a label band each.
#include "demo/ContactSheet.h"

#include "rend/ImageEncoder.h"

#include <algorithm>
#include <fstream>

namespace {
// The band under each thumbnail that holds its label; a label drawn at scale 2 is 10 pixels high
// and starts 3 pixels below the picture, so it ends 13 pixels into the 18.
constexpr int LABEL_HEIGHT = 18;
// Border around the sheet and space between cells, in both directions.
constexpr int GAP = 4;
// Grey level written to all three channels of every pixel that no thumbnail or label covers.
constexpr uint8_t BACKGROUND = 24;

// Glyphs three pixels wide and five high, one row a byte (bit 2 the left).
struct Glyph {
    char character;
    uint8_t rows[5];
};
// Looked up by character; a character with no entry draws nothing but still takes its width.
constexpr Glyph GLYPHS[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {':', {0, 2, 0, 2, 0}},
    {'b', {4, 4, 7, 5, 7}}, {'e', {0, 7, 7, 4, 7}}, {'a', {0, 7, 1, 7, 7}}, {'t', {2, 7, 2, 2, 3}},
    {'-', {0, 0, 7, 0, 0}},
};

// Linear search over the table; nullptr for any character it lacks, a blank included.
const Glyph* glyphOf(char character)
{
    for (const Glyph& glyph : GLYPHS)
        if (glyph.character == character)
            return &glyph;
    return nullptr;
}
}

void ContactSheet::add(const std::vector<uint8_t>& rgba, int width, int height, const std::string& label)
{
    // Returns without adding anything when a size is not positive or the buffer holds fewer than
    // width × height RGBA pixels.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
        return;
    // A box filter over whole source pixels per thumbnail pixel.
    const int step = std::max(1, (width + THUMBNAIL_WIDTH - 1) / THUMBNAIL_WIDTH);
    // The step is the source width over THUMBNAIL_WIDTH, rounded up, and the thumbnail size is
    // rounded down. For 1920 × 1080 the step is 2239 / 320 = 6, giving 320 × 180. For 1000 wide
    // the step is 4, giving 250. Source pixels past a whole step at the right or bottom are left
    // out, and pictures up to 320 wide are copied with step 1.
    Thumbnail thumbnail{width / step, height / step, {}, label};
    thumbnail.rgb.resize(size_t(thumbnail.width) * size_t(thumbnail.height) * 3);
    for (int y = 0; y < thumbnail.height; ++y)
        for (int x = 0; x < thumbnail.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Sums one channel over a step × step block. Only channels 0 to 2 are read, so
                // alpha is dropped.
                int sum = 0;
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx)
                        sum += rgba[(size_t(y * step + dy) * size_t(width) + size_t(x * step + dx)) * 4 + size_t(c)];
                // Integer division truncates the block's average.
                thumbnail.rgb[(size_t(y) * size_t(thumbnail.width) + size_t(x)) * 3 + size_t(c)] =
                    uint8_t(sum / (step * step));
            }
    thumbnails.push_back(std::move(thumbnail));
}

void ContactSheet::drawText(std::vector<uint8_t>& rgb, int width, int height, int x, int y, const std::string& text,
                            int scale, uint8_t grey)
{
    for (char character : text) {
        if (const Glyph* glyph = glyphOf(character)) {
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column) {
                    // Column 0 tests mask 4, column 1 mask 2 and column 2 mask 1, so bit 2 lands
                    // on the left.
                    if (!(glyph->rows[row] & (4 >> column)))
                        continue;
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) {
                            const int px = x + column * scale + sx;
                            const int py = y + row * scale + sy;
                            // Clips per pixel, so text running off the picture is cut rather than
                            // wrapped.
                            if (px < 0 || py < 0 || px >= width || py >= height)
                                continue;
                            uint8_t* pixel = &rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
                            pixel[0] = pixel[1] = pixel[2] = grey;
                        }
                }
        }
        // Each character takes four font columns, its three plus one blank, whether or not it had
        // a glyph; unknown characters and blanks leave a gap.
        x += 4 * scale;
    }
}

std::vector<uint8_t> ContactSheet::compose(int& width, int& height) const
{
    // Zeroed first so an empty sheet reports 0 × 0 alongside its empty pixels.
    width = height = 0;
    if (thumbnails.empty())
        return {};
    // Every cell is as large as the largest thumbnail; a smaller one sits in its cell's top-left
    // corner.
    int cellWidth = 0;
    int cellHeight = 0;
    for (const Thumbnail& thumbnail : thumbnails) {
        cellWidth = std::max(cellWidth, thumbnail.width);
        cellHeight = std::max(cellHeight, thumbnail.height);
    }
    // Six 320 × 180 thumbnails give 4 columns and 2 rows. The width is 4 + 4 × 324 = 1300 and the
    // height is 4 + 2 × (180 + 18 + 4) = 408.
    const int columns = std::min(COLUMNS, count());
    const int rows = (count() + columns - 1) / columns;
    width = GAP + columns * (cellWidth + GAP);
    height = GAP + rows * (cellHeight + LABEL_HEIGHT + GAP);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, BACKGROUND);
    for (int i = 0; i < count(); ++i) {
        const Thumbnail& thumbnail = thumbnails[size_t(i)];
        const int left = GAP + (i % columns) * (cellWidth + GAP);
        const int top = GAP + (i / columns) * (cellHeight + LABEL_HEIGHT + GAP);
        for (int y = 0; y < thumbnail.height; ++y)
            std::copy_n(&thumbnail.rgb[size_t(y) * size_t(thumbnail.width) * 3], size_t(thumbnail.width) * 3,
                        &rgb[(size_t(top + y) * size_t(width) + size_t(left)) * 3]);
        // The label goes 2 pixels in from the cell's left and 3 below this thumbnail's own bottom,
        // not the cell's, at scale 2 in light grey.
        drawText(rgb, width, height, left + 2, top + thumbnail.height + 3, thumbnail.label, 2, 220);
    }
    return rgb;
}

bool ContactSheet::save(const std::string& path) const
{
    ImageEncoder::PNGDescription description;
    // compose writes the sheet's size straight into the description.
    description.rows = compose(description.width, description.height);
    if (description.rows.empty())
        return false;
    description.colorType = ImageEncoder::PNG_RGB;
    const std::string file = ImageEncoder::encodePNG(description);
    std::ofstream stream(path, std::ios::binary);
    stream.write(file.data(), std::streamsize(file.size()));
    // False when encoding produced no bytes or the stream reports an error after the write.
    return !file.empty() && stream.good();
}

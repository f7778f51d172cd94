// One picture of many: the stills of a run side by side in rows, each with
// its beat written under it, to see the demo's course at a glance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ContactSheet {
public:
    // Thumbnails at most this wide.
    static constexpr int THUMBNAIL_WIDTH = 320;
    static constexpr int COLUMNS = 4;

    // A picture (RGBA, top row first) and its label ("beat 16").
    void add(const std::vector<uint8_t>& rgba, int width, int height, const std::string& label);
    int count() const { return static_cast<int>(thumbnails.size()); }

    // The sheet as an RGB PNG; false when it cannot be written or is empty.
    bool save(const std::string& path) const;
    // The sheet's pixels (RGB, top row first) and size.
    std::vector<uint8_t> compose(int& width, int& height) const;

    // Draws text (digits, letters of "beat", '.', ':' and blanks) in a small
    // block font into RGB pixels at x, y, each font pixel scale pixels wide.
    static void drawText(std::vector<uint8_t>& rgb, int width, int height, int x, int y, const std::string& text,
                         int scale, uint8_t grey);

private:
    struct Thumbnail {
        int width;
        int height;
        std::vector<uint8_t> rgb;
        std::string label;
    };
    std::vector<Thumbnail> thumbnails;
};

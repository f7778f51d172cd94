// What an X window shows, read with xwd: pixels as 0xRRGGBB, top row first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct WindowCapture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Dumps the window into the given file with xwd and reads it back; empty when
// the dump fails or is not a 24- or 32-bit one.
WindowCapture captureWindow(const std::string& window, const std::filesystem::path& dump);
// Reads an XWD dump of a 24- or 32-bit window.
WindowCapture readXWD(const std::filesystem::path& dump);

// Window captures through xwd and the reading of its dump format.
#include "WindowCapture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
uint32_t bigEndian(const std::string& bytes, size_t offset)
{
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// A pixel of count bytes (3 or 4) at offset, in the dump's byte order.
uint32_t pixelValue(const std::string& bytes, size_t offset, uint32_t count, bool mostSignificantFirst)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t byte = static_cast<uint8_t>(bytes[offset + i]);
        value |= mostSignificantFirst ? byte << (8 * (count - 1 - i)) : byte << (8 * i);
    }
    return value;
}
}

WindowCapture readXWD(const std::filesystem::path& dump)
{
    std::ifstream stream(dump, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    WindowCapture capture;
    if (bytes.size() < 100)
        return capture;
    // The header is big-endian 32-bit fields; the pixels follow it and the
    // colour map of 12-byte entries.
    const uint32_t headerSize = bigEndian(bytes, 0);
    const uint32_t width = bigEndian(bytes, 16);
    const uint32_t height = bigEndian(bytes, 20);
    const uint32_t byteOrder = bigEndian(bytes, 28);
    const uint32_t bitsPerPixel = bigEndian(bytes, 44);
    const uint32_t bytesPerLine = bigEndian(bytes, 48);
    const uint32_t colourEntries = bigEndian(bytes, 76);
    const size_t start = headerSize + static_cast<size_t>(colourEntries) * 12;
    // While windows of tests running beside it overlap the window, xwd may
    // dump it through its multi-visual path: 24 bits per pixel in the header
    // but four bytes per pixel in the rows. The rows' length tells the step.
    const uint32_t pixelBytes = width > 0 ? bytesPerLine / width : 0;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || pixelBytes < 3 ||
        start + static_cast<size_t>(bytesPerLine) * height > bytes.size())
        return capture;
    capture.width = static_cast<int>(width);
    capture.height = static_cast<int>(height);
    capture.pixels.reserve(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = start + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * pixelBytes;
            const uint32_t value = pixelValue(bytes, at, std::min(pixelBytes, 4u), byteOrder != 0);
            capture.pixels.push_back(value & 0xFFFFFF);
        }
    return capture;
}

WindowCapture captureWindow(const std::string& window, const std::filesystem::path& dump)
{
    const std::string command = "xwd -silent -id " + window + " -out " + dump.string();
    if (std::system(command.c_str()) != 0)
        return {};
    return readXWD(dump);
}

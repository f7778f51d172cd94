// Settings chunk fields, byte by byte so that the layout is the same on any host.
#include "post/SettingsChunk.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace SettingsChunk {

namespace {

// Assembles the first byte as the lowest eight bits whatever the host's byte order, so bytes 01 02
// 03 04 give 0x04030201.
uint32_t fromLittleEndian(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
           | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Byte i takes bits 8i to 8i+7, and the cast keeps only those eight, so 0x04030201 becomes 01 02
// 03 04.
void toLittleEndian(uint32_t word, unsigned char* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

// count words, all or nothing.
bool readWords(std::istream& stream, uint32_t* words, int count)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * 4);
    // One read of count*4 bytes: a short stream fails it, and the function returns before any word
    // is written.
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    for (int i = 0; i < count; ++i)
        words[i] = fromLittleEndian(&bytes[static_cast<size_t>(i) * 4]);
    return true;
}

// Reports nothing; a failed write shows only in the stream's state.
void writeWords(std::ostream& stream, const uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i) {
        unsigned char bytes[4];
        toLittleEndian(words[i], bytes);
        stream.write(reinterpret_cast<const char*>(bytes), 4);
    }
}

} // namespace

bool readTag(std::istream& stream, const char* tag)
{
    char bytes[4];
    // The && skips the comparison when fewer than four bytes arrived, and exactly four bytes are
    // compared, so the tag needs no terminator.
    return stream.read(bytes, 4) && std::memcmp(bytes, tag, 4) == 0;
}

void writeTag(std::ostream& stream, const char* tag)
{
    stream.write(tag, 4);
}

bool readFloats(std::istream& stream, float* values, int count)
{
    std::vector<uint32_t> words(static_cast<size_t>(count));
    if (!readWords(stream, words.data(), count))
        return false;
    // The words' bit patterns are copied, not converted, so each float comes back exact: 1.0f
    // travels as 0x3F800000, stored 00 00 80 3F.
    std::memcpy(values, words.data(), words.size() * 4);
    return true;
}

void writeFloats(std::ostream& stream, const float* values, int count)
{
    std::vector<uint32_t> words(static_cast<size_t>(count));
    std::memcpy(words.data(), values, words.size() * 4);
    writeWords(stream, words.data(), count);
}

bool readInts(std::istream& stream, int32_t* values, int count)
{
    std::vector<uint32_t> words(static_cast<size_t>(count));
    if (!readWords(stream, words.data(), count))
        return false;
    // The same bit copy for signed values: -1 is the word 0xFFFFFFFF, stored as four 0xFF bytes.
    std::memcpy(values, words.data(), words.size() * 4);
    return true;
}

void writeInts(std::ostream& stream, const int32_t* values, int count)
{
    std::vector<uint32_t> words(static_cast<size_t>(count));
    std::memcpy(words.data(), values, words.size() * 4);
    writeWords(stream, words.data(), count);
}

bool readFlags(std::istream& stream, bool* values, int count)
{
    std::vector<char> bytes(static_cast<size_t>(count));
    // Every flag is read before any is stored, so a short stream leaves values untouched; a stored
    // 2 reads as true and is written back as 1.
    if (!stream.read(bytes.data(), count))
        return false;
    for (int i = 0; i < count; ++i)
        values[i] = bytes[static_cast<size_t>(i)] != 0;
    return true;
}

void writeFlags(std::ostream& stream, const bool* values, int count)
{
    for (int i = 0; i < count; ++i)
        stream.put(values[i] ? 1 : 0);
}

} // namespace SettingsChunk

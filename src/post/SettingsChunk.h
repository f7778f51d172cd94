// Reading and writing the post engines' settings chunks: a four-byte tag, then
// fixed little-endian fields.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace SettingsChunk {

// True when the next four bytes are the tag; the bytes are consumed either way.
bool readTag(std::istream& stream, const char* tag);
void writeTag(std::ostream& stream, const char* tag);

// IEEE-754 single-precision floats, least significant byte first. Reading
// into the caller's array only when every value is there, so a short
// stream changes nothing.
bool readFloats(std::istream& stream, float* values, int count);
void writeFloats(std::ostream& stream, const float* values, int count);

bool readInts(std::istream& stream, int32_t* values, int count);
void writeInts(std::ostream& stream, const int32_t* values, int count);

// One byte per flag; any non-zero byte is on.
bool readFlags(std::istream& stream, bool* values, int count);
void writeFlags(std::ostream& stream, const bool* values, int count);

} // namespace SettingsChunk

// Reading and checking the four chunks of a mesh file.
#include "rend/MeshFile.h"

#include "core/Log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

// Vertex and index blocks go to GL as they are stored: little-endian.
static_assert(std::endian::native == std::endian::little, "mesh blocks are uploaded without byte swapping");

namespace MeshFormat {
namespace {
struct AttributeKind {
    uint32_t bit;
    int semantic;
    int bytes;
    int components;
    bool normalizedBytes;
};

// In file order. Semantics: 0 position, 1 normal, 3 tangent, 4 texture coordinate, 2 colour.
constexpr AttributeKind KINDS[] = {
    {POSITION_BIT, 0, 12, 3, false}, {NORMAL_BIT, 1, 12, 3, false}, {TANGENT_BIT, 3, 16, 4, false},
    {TEXCOORD_BIT, 4, 8, 2, false},  {COLOR_BIT, 2, 4, 4, true},
};
static_assert(std::size(KINDS) == ATTRIBUTE_KINDS, "five attribute kinds in a mesh file");
}

int VertexLayout::offsetOf(uint32_t bit) const
{
    for (int i = 0; i < count; ++i)
        if (attributes[i].bit == bit)
            return attributes[i].offset;
    return -1;
}

VertexLayout vertexLayout(uint32_t attributeMask)
{
    VertexLayout layout;
    uint32_t examined = attributeMask & 0xFF;
    for (const AttributeKind& kind : KINDS) {
        if (!(examined & kind.bit))
            continue;
        layout.attributes[layout.count++] =
            AttributeLayout{kind.bit, kind.semantic, kind.bytes, kind.components, kind.normalizedBytes, layout.stride};
        layout.stride += kind.bytes;
    }
    return layout;
}
}

namespace {
uint16_t u16At(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t u32At(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A header that cannot be read in full reads as zeros, so its magic test fails.
void readHeader(std::istream& stream, uint8_t* header, size_t size)
{
    std::memset(header, 0, size);
    stream.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(size));
    if (static_cast<size_t>(stream.gcount()) != size)
        std::memset(header, 0, size);
}

// Where a seekable stream ends; none for a compressed one.
std::optional<uint64_t> streamEnd(std::istream& stream)
{
    std::istream::pos_type here = stream.tellg();
    if (here == std::istream::pos_type(-1))
        return std::nullopt;
    stream.seekg(0, std::ios::end);
    std::istream::pos_type end = stream.tellg();
    stream.clear();
    stream.seekg(here);
    if (end == std::istream::pos_type(-1) || !stream)
        return std::nullopt;
    return static_cast<uint64_t>(static_cast<std::streamoff>(end));
}

// The first allocation for a block of unknown availability; it doubles as data arrives.
constexpr uint64_t FIRST_PIECE = 1u << 20;

// Reads a block of the stated size. When the stream's end is known, a size
// beyond it is refused before anything is allocated; otherwise the block grows
// only as fast as bytes actually arrive. A short block leaves the stream failed.
bool readBlock(std::istream& stream, uint64_t size, std::optional<uint64_t> end, MeshBlock& block)
{
    block.reset();
    if (size == 0)
        return true;
    if (size > SIZE_MAX / 2) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    uint64_t capacity = std::min(size, FIRST_PIECE);
    if (end) {
        std::istream::pos_type here = stream.tellg();
        uint64_t position = here == std::istream::pos_type(-1) ? *end : static_cast<uint64_t>(static_cast<std::streamoff>(here));
        if (position > *end || size > *end - position) {
            stream.setstate(std::ios::failbit);
            return false;
        }
        capacity = size;
    }
    MeshBlock data(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity))));
    if (!data) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    uint64_t filled = 0;
    while (filled < size) {
        if (filled == capacity) {
            uint64_t grown = std::min(size, capacity * 2);
            auto* larger = static_cast<uint8_t*>(std::realloc(data.get(), static_cast<size_t>(grown)));
            if (!larger) {
                stream.setstate(std::ios::failbit);
                return false;
            }
            static_cast<void>(data.release());
            data.reset(larger);
            capacity = grown;
        }
        std::streamsize want = static_cast<std::streamsize>(capacity - filled);
        stream.read(reinterpret_cast<char*>(data.get() + filled), want);
        std::streamsize got = stream.gcount();
        filled += static_cast<uint64_t>(got);
        if (got < want) {
            stream.setstate(std::ios::failbit);
            return false;
        }
    }
    block = std::move(data);
    return true;
}

// The Device's primitive table ends with GL_LINE_STRIP_ADJACENCY.
constexpr uint32_t PRIMITIVE_KINDS = 12;
}

void FreeDeleter::operator()(uint8_t* block) const
{
    std::free(block);
}

bool MeshFile::fail(std::string message)
{
    Log::instance().write(message);
    error = std::move(message);
    return false;
}

bool MeshFile::read(std::istream& stream)
{
    using namespace MeshFormat;
    error.clear();
    std::optional<uint64_t> end = streamEnd(stream);

    uint8_t header[VERTEX_HEADER_SIZE];
    readHeader(stream, header, MESH_HEADER_SIZE);
    if (u32At(header) != MESH_MAGIC)
        return fail("Invalid mesh header");
    meshVersion = u16At(header + 4);
    if (meshVersion != VERSION)
        return fail("Invalid mesh header version");

    readHeader(stream, header, VERTEX_HEADER_SIZE);
    if (u32At(header) != VERTEX_MAGIC)
        return fail("Invalid vertex attrib header");
    if (u16At(header + 4) != VERSION)
        return fail("Invalid vertex attrib header version");
    attributeMask = u32At(header + 8);
    vertexCount = u32At(header + 12);
    layout = vertexLayout(attributeMask);
    // Vertices without any attribute would take no bytes: nothing bounds their count.
    if (layout.stride == 0 && vertexCount > 0)
        return fail("Invalid vertex attrib header");
    vertexBytes = static_cast<size_t>(layout.stride) * vertexCount;
    // A short block fails the stream, and the next header test reports it.
    readBlock(stream, vertexBytes, end, vertexData);

    readHeader(stream, header, INDEX_HEADER_SIZE);
    if (u32At(header) != INDEX_MAGIC)
        return fail("Invalid index header");
    if (u16At(header + 4) != VERSION)
        return fail("Invalid index header version");
    indexSize = u16At(header + 6);
    indexCount = u32At(header + 8);
    if (indexSize != 2 && indexSize != 4)
        return fail("Invalid index header");
    indexBytes = static_cast<size_t>(indexSize) * indexCount;
    readBlock(stream, indexBytes, end, indexData);

    readHeader(stream, header, BIN_HEADER_SIZE);
    if (u32At(header) != BIN_MAGIC) {
        char line[64];
        std::snprintf(line, sizeof line, "Invalid index-bin header at pos %d",
                      static_cast<int>(static_cast<std::streamoff>(stream.tellg())));
        return fail(line);
    }
    if (u16At(header + 4) != VERSION)
        return fail("Invalid index-bin header version");
    uint32_t binCount = u32At(header + 8);
    MeshBlock binData;
    if (!readBlock(stream, static_cast<uint64_t>(binCount) * BIN_RECORD_SIZE, end, binData))
        return fail("Unexpected end of file in the index bins");
    bins.assign(binCount, IndexBin{});
    for (uint32_t i = 0; i < binCount; ++i) {
        const uint8_t* record = binData.get() + static_cast<size_t>(i) * BIN_RECORD_SIZE;
        IndexBin& bin = bins[i];
        bin.firstIndex = u32At(record);
        bin.unused = u32At(record + 4);
        bin.indexCount = u32At(record + 8);
        bin.lowestVertex = u32At(record + 12);
        bin.highestVertex = u32At(record + 16);
        bin.primitive = u32At(record + 20);
        // A bin outside the indices would make the draw read past the index buffer.
        if (static_cast<uint64_t>(bin.firstIndex) + bin.indexCount > indexCount || bin.primitive >= PRIMITIVE_KINDS)
            return fail("Invalid index bin " + std::to_string(i));
    }

    // An index past the vertices would make draws and triangle planes read past them.
    if (indexCount > 0 && largestIndex() >= vertexCount) {
        for (uint32_t i = 0; i < indexCount; ++i)
            if (index(i) >= vertexCount)
                return fail("Invalid index " + std::to_string(index(i)) + " at " + std::to_string(i) + " for " +
                            std::to_string(vertexCount) + " vertices");
    }
    return true;
}

uint32_t MeshFile::largestIndex() const
{
    // A plain maximum over the block, which the compiler vectorises; the
    // blocks are little-endian like the machine.
    uint32_t largest = 0;
    if (indexSize == 2) {
        const uint8_t* at = indexData.get();
        for (uint32_t i = 0; i < indexCount; ++i, at += 2) {
            uint16_t value;
            std::memcpy(&value, at, 2);
            largest = std::max<uint32_t>(largest, value);
        }
    } else {
        const uint8_t* at = indexData.get();
        for (uint32_t i = 0; i < indexCount; ++i, at += 4) {
            uint32_t value;
            std::memcpy(&value, at, 4);
            largest = std::max(largest, value);
        }
    }
    return largest;
}

uint32_t MeshFile::index(size_t i) const
{
    const uint8_t* at = indexData.get() + i * indexSize;
    return indexSize == 2 ? u16At(at) : u32At(at);
}

const uint8_t* MeshFile::attributeData(uint32_t vertex, uint32_t bit) const
{
    int offset = layout.offsetOf(bit);
    if (offset < 0 || vertex >= vertexCount)
        return nullptr;
    return vertexData.get() + static_cast<size_t>(vertex) * static_cast<size_t>(layout.stride) +
           static_cast<size_t>(offset);
}

bool MeshFile::boundingBox(float minimum[3], float maximum[3]) const
{
    bool found = false;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t* data = attributeData(v, MeshFormat::POSITION_BIT);
        if (!data)
            return false;
        float p[3];
        std::memcpy(p, data, sizeof p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            continue;
        for (int k = 0; k < 3; ++k) {
            minimum[k] = found ? std::min(minimum[k], p[k]) : p[k];
            maximum[k] = found ? std::max(maximum[k], p[k]) : p[k];
        }
        found = true;
    }
    return found;
}

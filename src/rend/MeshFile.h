// The chunked binary mesh file: its layout, and a checked reader shared by the
// loader, the inspector and the tests.
#pragma once

#include "rend/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace MeshFormat {
// Chunk magics as little-endian u32: "RMSH", "VTXA", "IDX ", "IBIN".
constexpr uint32_t MESH_MAGIC = 0x48534D52;
constexpr uint32_t VERTEX_MAGIC = 0x41585456;
constexpr uint32_t INDEX_MAGIC = 0x20584449;
constexpr uint32_t BIN_MAGIC = 0x4E494249;
constexpr uint16_t VERSION = 0x0101;

constexpr size_t MESH_HEADER_SIZE = 8;
constexpr size_t VERTEX_HEADER_SIZE = 16;
constexpr size_t INDEX_HEADER_SIZE = 12;
constexpr size_t BIN_HEADER_SIZE = 12;
constexpr size_t BIN_RECORD_SIZE = 24;

// Attribute mask bits, in the order the attributes follow each other inside
// a vertex: the tangent comes before the texture coordinate and the colour
// last, which is not the order of the semantic numbers.
enum AttributeBit : uint32_t {
    POSITION_BIT = 0x01,
    NORMAL_BIT = 0x02,
    TANGENT_BIT = 0x04,
    TEXCOORD_BIT = 0x08,
    COLOR_BIT = 0x10,
};
constexpr uint32_t ALL_ATTRIBUTES = 0x1F;
constexpr int ATTRIBUTE_KINDS = 5;

struct AttributeLayout {
    uint32_t bit;
    int semantic;
    int bytes;
    int components;
    bool normalizedBytes;
    // Byte offset inside a vertex; -1 when the attribute is absent.
    int offset;
};

// The present attributes of a mask with their offsets, and the stride.
struct VertexLayout {
    int stride = 0;
    int count = 0;
    AttributeLayout attributes[ATTRIBUTE_KINDS] = {};

    // Offset of one attribute bit, -1 when the mask lacks it.
    int offsetOf(uint32_t bit) const;
};

// Only the low byte of the mask is examined, and of it bits 0-4.
VertexLayout vertexLayout(uint32_t attributeMask);
}

// A block from malloc: growing it with realloc lets large blocks move by
// remapping pages rather than by copying them.
struct FreeDeleter {
    void operator()(uint8_t* block) const;
};
using MeshBlock = std::unique_ptr<uint8_t[], FreeDeleter>;

// The whole content of a mesh file, checked.
struct MeshFile {
    uint16_t meshVersion = 0;
    uint32_t attributeMask = 0;
    uint32_t vertexCount = 0;
    MeshFormat::VertexLayout layout;
    MeshBlock vertexData;
    size_t vertexBytes = 0;

    uint16_t indexSize = 2;
    uint32_t indexCount = 0;
    MeshBlock indexData;
    size_t indexBytes = 0;

    std::vector<IndexBin> bins;

    // The last failure's log line, empty after a successful read.
    std::string error;

    // Reads the four chunks from the stream's current position. A format
    // error writes its line to the log and returns false. Counts larger than
    // what the stream holds are refused without allocating for them.
    bool read(std::istream& stream);

    uint32_t index(size_t i) const;
    // 0 for a file without indices.
    uint32_t largestIndex() const;
    // One vertex's attribute bytes, or null when the mask lacks it.
    const uint8_t* attributeData(uint32_t vertex, uint32_t bit) const;
    // Over the finite positions; false when there are none.
    bool boundingBox(float minimum[3], float maximum[3]) const;

private:
    bool fail(std::string message);
};

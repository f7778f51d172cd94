// Writes mesh files, plain or gzip-compressed, for content tools and tests.
#pragma once

#include "rend/Mesh.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class MeshWriter {
public:
    // Which attributes the file holds (the file's mask bits: 0x01 position,
    // 0x02 normal, 0x04 tangent, 0x08 texture coordinate, 0x10 colour). Bits
    // above them are stored as given, which lets tests write odd masks.
    uint32_t attributeMask = 0x01;
    uint32_t vertexCount = 0;
    // Per vertex: 3, 3, 4 and 2 floats and 4 bytes; each present
    // attribute needs vertexCount of them.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> tangents;
    std::vector<float> texCoords;
    std::vector<uint8_t> colors;

    // 2 or 4 bytes per index.
    int indexSize = 2;
    std::vector<uint32_t> indices;
    std::vector<IndexBin> bins;

    // The file's bytes; false (and the reason in error) when the arrays do not
    // match the mask and vertex count, or an index does not fit its size.
    bool bytes(std::string& out);
    bool write(std::ostream& stream);
    // Compressed when the name holds ".rmzh", as the loader reads it.
    bool writeFile(const std::string& fileName);

    std::string error;
};

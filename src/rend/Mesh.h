// A GPU mesh: a vertex buffer, an index buffer and the index ranges drawn one by one.
#pragma once

#include "core/Object.h"
#include "rend/BufferObject.h"

#include <cstdint>
#include <string>
#include <vector>

// One drawable index range of a mesh, laid out as in the mesh file (six u32).
struct IndexBin {
    uint32_t firstIndex = 0;
    // Kept as stored; nothing reads it.
    uint32_t unused = 0;
    uint32_t indexCount = 0;
    uint32_t lowestVertex = 0;
    uint32_t highestVertex = 0;
    // Index into the Device's primitive table; 4 is triangles.
    uint32_t primitive = 4;

    bool operator==(const IndexBin&) const = default;
};
static_assert(sizeof(IndexBin) == 24, "an index bin is six u32, as stored in mesh files");

class Mesh : public Object {
public:
    Mesh() = default;

    const std::string& name() const { return meshName; }
    void setName(const std::string& name) { meshName = name; }

    // Each setter releases the previous buffer and holds the new one.
    void setVertexBuffer(const Ref<VertexBuffer>& buffer) { vertices = buffer; }
    void setIndexBuffer(const Ref<IndexBuffer>& buffer) { indices = buffer; }
    const Ref<VertexBuffer>& vertexBuffer() const { return vertices; }
    const Ref<IndexBuffer>& indexBuffer() const { return indices; }

    void setIndexBins(std::vector<IndexBin> bins) { indexBins = std::move(bins); }
    const std::vector<IndexBin>& bins() const { return indexBins; }
    int binCount() const { return static_cast<int>(indexBins.size()); }
    // Null when the index is out of range.
    const IndexBin* bin(int index) const;

private:
    std::string meshName;
    Ref<VertexBuffer> vertices;
    Ref<IndexBuffer> indices;
    std::vector<IndexBin> indexBins;
};

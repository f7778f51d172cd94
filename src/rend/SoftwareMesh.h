// A CPU copy of a mesh file: vertices, indices, index bins and per-triangle planes.
#pragma once

#include "core/Object.h"
#include "rend/Mesh.h"

#include <cstdint>
#include <vector>

// One vertex with every attribute a mesh file can hold; absent ones stay zero.
struct SoftwareVertex {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float tangent[4] = {0, 0, 0, 0};
    float texCoord[2] = {0, 0};
    uint8_t color[4] = {0, 0, 0, 0};
    // Two blocks of 16 integer slots, -1 when unused, each with its count of
    // slots in use: room for adjacency that geometry tools fill in.
    int32_t blocks[2][16];
    int32_t blockCounts[2] = {0, 0};

    SoftwareVertex();
};

// Three consecutive indices and the plane through their positions.
struct SoftwareTriangle {
    uint32_t a = 0, b = 0, c = 0;
    // Unit normal of (Pb - Pa) x (Pc - Pa); zero for a degenerate triangle.
    float normal[3] = {0, 0, 0};
    // normal . Pa
    float distance = 0;
    int32_t blocks[2][16];
    int32_t blockCounts[2] = {0, 0};

    SoftwareTriangle();
};

class SoftwareMesh : public Object {
public:
    std::vector<SoftwareVertex> vertices;
    std::vector<SoftwareTriangle> triangles;
    std::vector<uint32_t> indices;
    std::vector<IndexBin> bins;

    // Rebuilds the triangle list from every group of three consecutive
    // indices, whatever the bins' primitive types. Every index must be below
    // the vertex count; false, with no triangles, otherwise.
    bool buildTriangles();
};

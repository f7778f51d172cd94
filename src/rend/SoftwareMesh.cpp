// CPU mesh records and triangle planes.
#include "rend/SoftwareMesh.h"

#include <algorithm>
#include <cmath>

SoftwareVertex::SoftwareVertex()
{
    // The count 32 covers both blocks of 16 slots. They are filled in one run because the 2x16
    // array is contiguous.
    std::fill(&blocks[0][0], &blocks[0][0] + 32, -1);
}

SoftwareTriangle::SoftwareTriangle()
{
    std::fill(&blocks[0][0], &blocks[0][0] + 32, -1);
}

bool SoftwareMesh::buildTriangles()
{
    // The list is cleared first, so a rejected index list leaves no triangles at all rather than a
    // partial list.
    triangles.clear();
    size_t vertexCount = vertices.size();
    for (uint32_t index : indices)
        if (index >= vertexCount)
            return false;
    triangles.reserve(indices.size() / 3);
    // Only whole groups of three count. For example, 7 indices give triangles from indices 0-2 and
    // 3-5, and the seventh index is ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        SoftwareTriangle triangle;
        triangle.a = indices[i];
        triangle.b = indices[i + 1];
        triangle.c = indices[i + 2];
        const float* pa = vertices[triangle.a].position;
        const float* pb = vertices[triangle.b].position;
        const float* pc = vertices[triangle.c].position;
        float u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        float v[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        // Example: Pa (0,0,0), Pb (1,0,0) and Pc (0,1,0) give u (1,0,0), v (0,1,0), n (0,0,1),
        // length 1 and distance 0.
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A degenerate triangle has no plane: its normal stays zero rather than NaN.
        if (length > 0 && std::isfinite(length)) {
            for (int k = 0; k < 3; ++k)
                triangle.normal[k] = n[k] / length;
            // With this distance, the plane holds exactly the points p for which normal . p equals
            // distance.
            triangle.distance = triangle.normal[0] * pa[0] + triangle.normal[1] * pa[1] + triangle.normal[2] * pa[2];
        }
        triangles.push_back(triangle);
    }
    return true;
}

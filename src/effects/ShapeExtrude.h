// Sweeps closed 2D profiles along 3D paths into one indexed triangle mesh: a
// tube of rings per path, closed at both ends by triangle fans.
#pragma once

#include "core/Object.h"
#include "effects/ShapeFunctor.h"
#include "rend/Mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

// A point of a closed profile and its outward normal, in profile space.
struct ProfilePoint {
    float x = 0.0f;
    float y = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
};

class ShapeExtrude : public Object {
public:
    // Texture scales below this are raised to it.
    static constexpr float MIN_TEXTURE_SCALE = 0.0001f;
    // Position (3 floats), normal (3 floats), texture coordinate (2 floats).
    static constexpr int VERTEX_STRIDE = 32;
    // A build that would need more bytes than this for its vertices or its
    // indices is refused rather than attempted.
    static constexpr uint64_t MAX_BUFFER_BYTES = uint64_t(1) << 30;

    // Where one segment landed in the last build.
    struct SegmentRecord {
        float t0 = 0.0f;
        float t1 = 0.0f;
        float length = 0.0f;
        uint32_t rings = 0;
        uint32_t firstVertex = 0;
        uint32_t ringVertices = 0;
        // One past the start cap's centre: the end cap's first vertex.
        uint32_t startCapEnd = 0;
        uint32_t vertexCount = 0;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    ShapeExtrude() = default;
    ~ShapeExtrude() override;

    // Segment i sweeps profile i along functor i over its range: one
    // beginProfile or beginCopiedProfile per functor. A null functor is
    // refused (false, with a log line).
    bool addFunctor(std::unique_ptr<ShapeFunctor> functor, float t0, float t1);
    void beginProfile();
    // Appends to the last profile; false, with a log line, before any profile.
    bool addProfilePoint(float x, float y, float nx, float ny);
    // A new profile holding the points of the first one.
    void beginCopiedProfile();
    // Each value below MIN_TEXTURE_SCALE is stored as MIN_TEXTURE_SCALE.
    void setTextureScale(float u, float v);
    void setCapTextureScale(float u, float v);

    // Builds the mesh (static vertex and index buffers, 16-bit indices below
    // 65536 vertices and 32-bit from there, one index bin over everything) and
    // keeps it. On failure, with a log line, returns an empty reference and
    // keeps the previous mesh: a segment with fewer than two rings, a profile
    // with fewer than two points, paths and profiles out of step, nothing to
    // build, a mesh too large, or buffers GL will not map.
    Ref<Mesh> build();

    // Rings per unit of the path parameter.
    int segmentsPerUnit = 8;

    const Ref<Mesh>& mesh() const { return builtMesh; }
    int vertexCount() const { return builtVertices; }
    // The segments of the last successful build.
    const std::vector<SegmentRecord>& segments() const { return segmentRecords; }
    int profileCount() const { return static_cast<int>(profiles.size()); }
    int functorCount() const { return static_cast<int>(functors.size()); }
    float textureScaleU() const { return texScaleU; }
    float textureScaleV() const { return texScaleV; }
    float capTextureScaleU() const { return capTexScaleU; }
    float capTextureScaleV() const { return capTexScaleV; }

private:
    struct Range {
        float t0;
        float t1;
    };

    // The rings and the vertex and index ranges of every segment; false, with
    // a log line, when something cannot be built.
    bool planSegments(std::vector<SegmentRecord>& plan, uint64_t& totalVertices, uint64_t& totalIndices) const;
    bool writeVertices(VertexBuffer& buffer, const std::vector<SegmentRecord>& plan, uint64_t totalVertices) const;
    bool writeIndices(IndexBuffer& buffer, const std::vector<SegmentRecord>& plan, uint64_t totalIndices) const;

    std::vector<std::unique_ptr<ShapeFunctor>> functors;
    std::vector<Range> ranges;
    Ref<Mesh> builtMesh;
    std::vector<std::vector<ProfilePoint>> profiles;
    std::vector<SegmentRecord> segmentRecords;
    float texScaleU = 1.0f;
    float texScaleV = 1.0f;
    float capTexScaleU = 1.0f;
    float capTexScaleV = 1.0f;
    int builtVertices = 0;
};

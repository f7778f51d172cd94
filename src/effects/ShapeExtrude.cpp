// Profiles swept along paths: ring frames, caps, and the vertex and index
// buffers of the resulting mesh.
#include "effects/ShapeExtrude.h"

#include "core/Log.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {
constexpr int STATIC_DRAW = 3;
constexpr int WRITE_ONLY = 1;
constexpr uint32_t TRIANGLES = 4;
constexpr uint64_t SHORT_INDEX_LIMIT = 65536;

struct ExtrudedVertex {
    Vector3 position;
    Vector3 normal;
    float u;
    float v;
};
// VERTEX_STRIDE sets both the buffer size and the stride, so a change to ExtrudedVertex that
// alters its size must change the constant too, or compilation stops here.
static_assert(sizeof(ExtrudedVertex) == ShapeExtrude::VERTEX_STRIDE);

float dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A vector of length 0 (a path standing still, a frame vector parallel to
// the tangent) has no direction: the fallback stands in for it instead of NaN.
Vector3 normalizedOr(const Vector3& v, const Vector3& fallback)
{
    const float lengthSquared = dot(v, v);
    // The comparison is negated so that a NaN length also takes the fallback.
    if (!(lengthSquared > 1e-30f) || !std::isfinite(lengthSquared))
        return fallback;
    return v * (1.0f / std::sqrt(lengthSquared));
}

// Some unit vector perpendicular to a unit vector.
Vector3 anyPerpendicular(const Vector3& unit)
{
    const float ax = std::fabs(unit.x), ay = std::fabs(unit.y), az = std::fabs(unit.z);
    // Crossing with the axis of the smallest component keeps the product far from zero: for (0, 0,
    // 1) the x axis is chosen and the result is (0, 1, 0).
    const Vector3 axis = ax <= ay && ax <= az ? Vector3(1, 0, 0) : (ay <= az ? Vector3(0, 1, 0) : Vector3(0, 0, 1));
    return normalizedOr(cross(unit, axis), {0, 0, 1});
}

// Writes vertices one after the other into mapped memory, which is only
// ever written, never read.
class VertexWriter {
public:
    explicit VertexWriter(void* mapped) : next(static_cast<unsigned char*>(mapped)) {}
    void write(const ExtrudedVertex& vertex)
    {
        // The writer never checks the buffer's size, so callers must write exactly the vertex
        // count the mapped buffer was sized for.
        std::memcpy(next, &vertex, sizeof vertex);
        next += sizeof vertex;
    }

private:
    unsigned char* next;
};

// The ring vertices and both caps of one segment.
void writeSegmentVertices(const ShapeFunctor& path, const std::vector<ProfilePoint>& profile,
                          const ShapeExtrude::SegmentRecord& segment, float texScaleU, float texScaleV,
                          float capTexScaleU, float capTexScaleV, VertexWriter& out)
{
    const size_t n = profile.size();
    const uint32_t rings = segment.rings;
    // Rings are spaced evenly in t, with ring r at t0 + r * dt: for t0 = 0, t1 = 1.5 and 12 rings,
    // dt = 0.125.
    const float dt = (segment.t1 - segment.t0) / static_cast<float>(rings);

    Vector3 p0, p1;
    float width = 0.0f;
    // Only the positions from these two evaluations are used; width is set again for every ring
    // below.
    path.evaluate(segment.t0, p0, width);
    path.evaluate(segment.t0 + dt, p1, width);
    // A virtual point one step before the start continues the path backwards.
    const Vector3 previousStart = p0 * 2.0f - p1;
    Vector3 tangent = normalizedOr(p0 - previousStart, {0, 0, 1});
    // If this cross product vanishes, some perpendicular of the starting tangent becomes the first
    // up vector.
    Vector3 up = normalizedOr(cross(p0 - previousStart, previousStart + p0), anyPerpendicular(tangent));

    // Two entries per profile point: the first ring's, then the last ring's.
    std::vector<ExtrudedVertex> cap(2 * n);
    Vector3 previous = previousStart;
    for (uint32_t r = 0; r < rings; ++r) {
        Vector3 position;
        path.evaluate(segment.t0 + static_cast<float>(r) * dt, position, width);
        // The tangent is the difference from the previous ring's position; a repeated position
        // keeps the last tangent.
        tangent = normalizedOr(position - previous, tangent);
        // Side is rebuilt from the previous up, then up from side. This keeps the frame
        // orthonormal and carries it from ring to ring, so the profile turns with the path instead
        // of being set afresh each time.
        const Vector3 side = normalizedOr(cross(up, tangent), anyPerpendicular(tangent));
        up = normalizedOr(cross(tangent, side), up);
        previous = position;
        // v grows with the parameter: with dt = 0.125 and texScaleV = 2, ring 4 has v = 1.
        const float v = static_cast<float>(r) * dt * texScaleV;

        for (size_t j = 0; j < n; ++j) {
            const ProfilePoint& point = profile[j];
            ExtrudedVertex vertex;
            vertex.position = position + side * (point.x * width) + up * (point.y * width);
            // Profile normals go through the same side and up axes as the positions; a zero normal
            // stays zero.
            vertex.normal = normalizedOr(side * point.nx + up * point.ny, {0, 0, 0});
            // planSegments guarantees at least two points, so n - 1 is never zero; for n = 5 and
            // texScaleU = 1 the points get u = 0, 0.25, 0.5, 0.75, 1.
            vertex.u = static_cast<float>(j) * texScaleU / static_cast<float>(n - 1);
            vertex.v = v;
            out.write(vertex);

            // Cap vertices share the ring's position but face along the tangent, and take their
            // texture coordinates from the profile's own x and y.
            ExtrudedVertex capVertex{vertex.position, tangent, point.x * capTexScaleU, point.y * capTexScaleV};
            if (r == 0)
                cap[j] = capVertex;
            if (r == rings - 1)
                cap[n + j] = capVertex;
        }
    }

    // A fan's centre: the mean position and texture coordinate of its rim.
    auto centre = [n](const ExtrudedVertex* rim, const Vector3& normal) {
        ExtrudedVertex mean{{0, 0, 0}, normal, 0.0f, 0.0f};
        for (size_t k = 0; k < n; ++k) {
            mean.position = mean.position + rim[k].position;
            mean.u += rim[k].u;
            mean.v += rim[k].v;
        }
        const float inverse = 1.0f / static_cast<float>(n);
        mean.position = mean.position * inverse;
        mean.u *= inverse;
        mean.v *= inverse;
        return mean;
    };

    // The start cap faces backwards: its rim runs the other way round.
    std::vector<ExtrudedVertex> rim(n);
    // The first ring is reversed so this fan winds the opposite way to the end cap, and each
    // normal is negated to match.
    for (size_t k = 0; k < n; ++k) {
        rim[k] = cap[n - 1 - k];
        rim[k].normal = -rim[k].normal;
        out.write(rim[k]);
    }
    // The write order is fixed: ring vertices, start rim, start centre, end rim, end centre. That
    // is rings * n + 2n + 2 vertices per segment, and startCapEnd and vertexCount assume exactly
    // this layout.
    out.write(centre(rim.data(), -cap[0].normal));

    for (size_t k = 0; k < n; ++k)
        out.write(cap[n + k]);
    out.write(centre(&cap[n], cap[n].normal));
}

// Indices are absolute, offset by the segment's firstVertex, and out advances so that consecutive
// calls append segments in plan order.
template <class Index>
void writeSegmentIndices(const ShapeExtrude::SegmentRecord& segment, uint32_t n, Index*& out)
{
    auto triangle = [&out](uint32_t a, uint32_t b, uint32_t c) {
        *out++ = static_cast<Index>(a);
        *out++ = static_cast<Index>(b);
        *out++ = static_cast<Index>(c);
    };
    const uint32_t a = segment.firstVertex;
    const uint32_t m = segment.rings;
    const uint32_t c = segment.ringVertices;
    const uint32_t d = segment.startCapEnd;
    const uint32_t b = segment.vertexCount;

    // In the side wall, each pair of neighbouring rings gives n quads, each split into two
    // triangles along the diagonal from (i, j) to (i + 1, k).
    for (uint32_t i = 0; i + 1 < m; ++i)
        for (uint32_t j = 0; j < n; ++j) {
            // Wrapping j + 1 to 0 joins the last profile point to the first, which closes the
            // tube.
            const uint32_t k = (j + 1) % n;
            triangle(a + n * i + j, a + n * i + k, a + n * (i + 1) + k);
            triangle(a + n * i + j, a + n * (i + 1) + k, a + n * (i + 1) + j);
        }
    // This fans around the start centre at d - 1 over the rim starting at a + c; the descending
    // loop order does not change the triangles.
    for (uint32_t k = n; k-- > 0;)
        triangle(d - 1, a + c + k, a + c + (k + 1) % n);
    // a + b - 1 is the segment's last vertex, the end cap's centre. The walls give 6n(m - 1)
    // indices and each cap 3n, for a total of 6nm, the planned indexCount.
    for (uint32_t k = 0; k < n; ++k)
        triangle(a + b - 1, d + k, d + (k + 1) % n);
}
}

ShapeExtrude::~ShapeExtrude() = default;

bool ShapeExtrude::addFunctor(std::unique_ptr<ShapeFunctor> functor, float t0, float t1)
{
    if (!functor) {
        Log::instance().write("ShapeExtrude::addFunctor: no path given");
        return false;
    }
    // Functors and ranges grow together, so index i always pairs the two; profiles are matched to
    // them only in planSegments.
    functors.push_back(std::move(functor));
    ranges.push_back({t0, t1});
    return true;
}

void ShapeExtrude::beginProfile()
{
    profiles.emplace_back();
}

bool ShapeExtrude::addProfilePoint(float x, float y, float nx, float ny)
{
    if (profiles.empty()) {
        Log::instance().write("ShapeExtrude::addProfilePoint: no profile begun");
        return false;
    }
    profiles.back().push_back({x, y, nx, ny});
    return true;
}

void ShapeExtrude::beginCopiedProfile()
{
    beginProfile();
    // When the new profile is the only one, there is nothing to copy and it stays empty.
    if (profiles.size() > 1)
        profiles.back() = profiles.front();
}

void ShapeExtrude::setTextureScale(float u, float v)
{
    // A NaN fails the comparison and is also stored as the minimum.
    texScaleU = u > MIN_TEXTURE_SCALE ? u : MIN_TEXTURE_SCALE;
    texScaleV = v > MIN_TEXTURE_SCALE ? v : MIN_TEXTURE_SCALE;
}

void ShapeExtrude::setCapTextureScale(float u, float v)
{
    capTexScaleU = u > MIN_TEXTURE_SCALE ? u : MIN_TEXTURE_SCALE;
    capTexScaleV = v > MIN_TEXTURE_SCALE ? v : MIN_TEXTURE_SCALE;
}

bool ShapeExtrude::planSegments(std::vector<SegmentRecord>& plan, uint64_t& totalVertices,
                                uint64_t& totalIndices) const
{
    Log& log = Log::instance();
    plan.clear();
    if (functors.size() != profiles.size()) {
        log.printf("ShapeExtrude::build: %zu paths but %zu profiles", functors.size(), profiles.size());
        return false;
    }
    if (functors.empty()) {
        log.write("ShapeExtrude::build: nothing to build");
        return false;
    }
    totalVertices = 0;
    totalIndices = 0;
    for (size_t i = 0; i < functors.size(); ++i) {
        const uint64_t n = profiles[i].size();
        if (n < 2) {
            log.printf("ShapeExtrude::build: profile %zu has %u points, fewer than two", i,
                       static_cast<unsigned>(n));
            return false;
        }
        SegmentRecord segment;
        segment.t0 = ranges[i].t0;
        segment.t1 = ranges[i].t1;
        segment.length = segment.t1 - segment.t0;
        // Rings are the floor of length * segmentsPerUnit: t0 = 0, t1 = 1.5 and 8 per unit give 12
        // rings.
        const float product = segment.length * static_cast<float>(segmentsPerUnit);
        // Also refuses reversed and undefined ranges, whose product is
        // negative or NaN.
        if (!(product >= 2.0f)) {
            log.printf("ShapeExtrude::build: segment %zu over [%g, %g] has fewer than two rings", i,
                       static_cast<double>(segment.t0), static_cast<double>(segment.t1));
            return false;
        }
        // Products of 2^32 and above are marked with UINT64_MAX, which the size check below always
        // refuses, so the later uint32_t casts never truncate.
        const uint64_t rings = product < 4294967296.0f ? static_cast<uint64_t>(product) : UINT64_MAX;
        // With 12 rings and 6 profile points: 72 ring vertices plus 7 for each cap, 86 in all,
        // with 6 * 6 * 12 = 432 indices.
        const uint64_t vertices = rings == UINT64_MAX ? UINT64_MAX : rings * n + 2 * n + 2;
        // Checking the running totals keeps every vertex number below 2^25 and every index number
        // below 2^28, so they fit the uint32_t fields.
        if (vertices > MAX_BUFFER_BYTES / VERTEX_STRIDE ||
            totalVertices + vertices > MAX_BUFFER_BYTES / VERTEX_STRIDE ||
            totalIndices + 6 * n * rings > MAX_BUFFER_BYTES / sizeof(uint32_t)) {
            log.printf("ShapeExtrude::build: segment %zu needs more than %llu bytes of buffers", i,
                       static_cast<unsigned long long>(MAX_BUFFER_BYTES));
            return false;
        }
        segment.rings = static_cast<uint32_t>(rings);
        segment.firstVertex = static_cast<uint32_t>(totalVertices);
        segment.ringVertices = static_cast<uint32_t>(rings * n);
        // This is the absolute number of the end cap's first vertex, past the rings, the start rim
        // and its centre.
        segment.startCapEnd = static_cast<uint32_t>(totalVertices + rings * n + n + 1);
        segment.vertexCount = static_cast<uint32_t>(vertices);
        segment.firstIndex = static_cast<uint32_t>(totalIndices);
        segment.indexCount = static_cast<uint32_t>(6 * n * rings);
        plan.push_back(segment);
        totalVertices += vertices;
        totalIndices += segment.indexCount;
    }
    return true;
}

bool ShapeExtrude::writeVertices(VertexBuffer& buffer, const std::vector<SegmentRecord>& plan,
                                 uint64_t totalVertices) const
{
    buffer.bind();
    // The buffer is sized for every segment; no data is passed, and it is filled through the
    // mapping.
    buffer.bufferData(STATIC_DRAW, static_cast<GLsizeiptr>(totalVertices * VERTEX_STRIDE), nullptr);
    void* mapped = buffer.map(WRITE_ONLY);
    if (!mapped) {
        buffer.unbind();
        return false;
    }
    VertexWriter out(mapped);
    // Segments are written in plan order, matching the firstVertex values that planSegments
    // assigned.
    for (size_t i = 0; i < plan.size(); ++i)
        writeSegmentVertices(*functors[i], profiles[i], plan[i], texScaleU, texScaleV, capTexScaleU,
                             capTexScaleV, out);
    // Success depends on unmap's result as well as on the mapping.
    const bool intact = buffer.unmap();
    buffer.unbind();
    return intact;
}

bool ShapeExtrude::writeIndices(IndexBuffer& buffer, const std::vector<SegmentRecord>& plan,
                                uint64_t totalIndices) const
{
    buffer.bind();
    buffer.bufferData(STATIC_DRAW, static_cast<GLsizeiptr>(totalIndices * buffer.indexSize()), nullptr);
    void* mapped = buffer.map(WRITE_ONLY);
    if (!mapped) {
        buffer.unbind();
        return false;
    }
    // The generic lambda instantiates writeSegmentIndices once per index width; out is shared by
    // reference, so segments are laid end to end.
    auto writeAll = [this, &plan](auto* out) {
        for (size_t i = 0; i < plan.size(); ++i)
            writeSegmentIndices(plan[i], static_cast<uint32_t>(profiles[i].size()), out);
    };
    // The index size chosen in build sets the pointer type, and it must agree with the allocation
    // above.
    if (buffer.indexSize() == 4)
        writeAll(static_cast<uint32_t*>(mapped));
    else
        writeAll(static_cast<uint16_t*>(mapped));
    const bool intact = buffer.unmap();
    buffer.unbind();
    return intact;
}

Ref<Mesh> ShapeExtrude::build()
{
    std::vector<SegmentRecord> plan;
    uint64_t totalVertices = 0, totalIndices = 0;
    // Planning runs first, so a refused build creates no buffers.
    if (!planSegments(plan, totalVertices, totalIndices))
        return {};

    Ref<VertexBuffer> vertices(new VertexBuffer());
    vertices->setStride(VERTEX_STRIDE);
    vertices->addAttribute(VertexBuffer::POSITION, offsetof(ExtrudedVertex, position), 3);
    vertices->addAttribute(VertexBuffer::NORMAL, offsetof(ExtrudedVertex, normal), 3);
    vertices->addAttribute(VertexBuffer::TEXCOORD, offsetof(ExtrudedVertex, u), 2);
    vertices->create();
    // For example, 86 vertices fall below SHORT_INDEX_LIMIT and get 2-byte indices.
    Ref<IndexBuffer> indices(new IndexBuffer(totalVertices < SHORT_INDEX_LIMIT ? 2 : 4));
    indices->create();
    // On failure, the previous mesh, segment records and vertex count are left as they were.
    if (!writeVertices(*vertices, plan, totalVertices) || !writeIndices(*indices, plan, totalIndices)) {
        Log::instance().write("ShapeExtrude::build: the mesh buffers could not be written");
        return {};
    }

    Ref<Mesh> mesh(new Mesh());
    mesh->setVertexBuffer(vertices);
    mesh->setIndexBuffer(indices);
    const uint32_t indexTotal = static_cast<uint32_t>(totalIndices);
    const uint32_t vertexTotal = static_cast<uint32_t>(totalVertices);
    // One triangle bin spans every index and vertex. At least two rings and two points give 24 or
    // more indices and 10 or more vertices, so the - 1 never wraps.
    mesh->setIndexBins({IndexBin{0, indexTotal - 1, indexTotal, 0, vertexTotal - 1, TRIANGLES}});
    // The stored results change only here, after both buffers have been written.
    builtMesh = mesh;
    segmentRecords = std::move(plan);
    builtVertices = static_cast<int>(vertexTotal);
    return mesh;
}

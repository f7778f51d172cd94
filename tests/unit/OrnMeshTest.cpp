// The demo's mesh "orn" as committed: its bins, its budget, where each bin
// stands in the scene, and surfaces that are closed, wound outward and carry
// usable normals and tangents.
#include "rend/MeshFile.h"
#include "rend/RAWMeshLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace {
// Bins are addressed by fixed position throughout: 0 is the fir, 1 the star and ornaments, 2 and 3
// the messages, 4 the twister, 5 to 18 the key tops, 19 to 32 their glow shells and 33 to 35 the
// gifts.
constexpr int BIN_COUNT = 36;
// Upper bound on the summed indexCount / 3 of all bins, checked at the end of the first test.
constexpr uint32_t TRIANGLE_BUDGET = 150000;
constexpr float PI = 3.14159265f;

// Three packed floats, 12 bytes, so a memcpy of sizeof(V3) from an attribute pointer reads exactly
// one position or normal.
struct V3 {
    float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: for p0, p1, p2 seen counter-clockwise, cross(p1 - p0, p2 - p0) points towards the
// viewer, and its length is twice the triangle's area.
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }

// The radius at which the ribbons of lights wind round the tree.
float ribbonRadius(float y) { return 0.01f + 0.79f * (3.5f - y) / 3.3f; }

// Starts inverted at plus and minus 1e30 so the first add sets both corners; a box that never
// receives a point stays inverted, with centre 0 and size -2e30 on each axis.
struct Box {
    V3 low{1e30f, 1e30f, 1e30f};
    V3 high{-1e30f, -1e30f, -1e30f};
    void add(V3 p)
    {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // Midpoint of the extremes, not the mean of the vertices, so a densely meshed side does not
    // pull it.
    V3 centre() const { return (low + high) * 0.5f; }
    V3 size() const { return high - low; }
};

// Reads the mesh once for the whole suite into the static file, which every test then only reads;
// SetUp fails each test up front if that read did not succeed.
class OrnMesh : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated even when the stream cannot be opened, so SetUp can still print file->error
        // and TearDownTestSuite always has an object to delete.
        file = new MeshFile();
        std::unique_ptr<std::istream> stream = RAWMeshLoader::openStream(std::string(NOCTURNE_SOURCE_DIR) + "/data/models/orn.rmzh");
        // The && short-circuits: read is never called on a null stream, and loaded stays false.
        loaded = stream && file->read(*stream);
    }
    static void TearDownTestSuite() { delete file; }

    // An ASSERT in SetUp ends the test before its body runs, so no test walks the bins or indices
    // of a file that failed to read.
    void SetUp() override { ASSERT_TRUE(loaded) << "data/models/orn.rmzh does not read: " << file->error; }

    // Copies 12 bytes from wherever attributeData points for that vertex and attribute bit; memcpy
    // makes no assumption about that pointer's alignment.
    static V3 attribute(uint32_t vertex, uint32_t bit)
    {
        V3 v;
        std::memcpy(&v, file->attributeData(vertex, bit), sizeof v);
        return v;
    }
    static V3 position(uint32_t vertex) { return attribute(vertex, MeshFormat::POSITION_BIT); }
    static V3 normal(uint32_t vertex) { return attribute(vertex, MeshFormat::NORMAL_BIT); }
    // Four floats: the xyz direction and, in w, the handedness that the last test requires to be
    // exactly +1 or -1.
    static std::array<float, 4> tangent(uint32_t vertex)
    {
        std::array<float, 4> t;
        std::memcpy(t.data(), file->attributeData(vertex, MeshFormat::TANGENT_BIT), sizeof t);
        return t;
    }
    static std::array<float, 2> uv(uint32_t vertex)
    {
        std::array<float, 2> t;
        std::memcpy(t.data(), file->attributeData(vertex, MeshFormat::TEXCOORD_BIT), sizeof t);
        return t;
    }
    static const IndexBin& bin(int number) { return file->bins[static_cast<size_t>(number)]; }
    // i counts from the bin's firstIndex; the sum is formed in size_t, so a large firstIndex plus
    // i cannot wrap at 32 bits.
    static uint32_t index(const IndexBin& b, uint32_t i) { return file->index(size_t(b.firstIndex) + i); }

    // Walks the bin's index list rather than its vertex range, so only vertices some triangle uses
    // count; a vertex shared by many triangles is added many times with no effect.
    static Box bounds(int number)
    {
        Box box;
        const IndexBin& b = bin(number);
        for (uint32_t i = 0; i < b.indexCount; ++i)
            box.add(position(index(b, i)));
        return box;
    }
    // Angle of a point about the y axis, from +x towards -z.
    static float azimuth(V3 p) { return std::atan2(-p.z, p.x); }

    static MeshFile* file;
    static bool loaded;
};
MeshFile* OrnMesh::file = nullptr;
bool OrnMesh::loaded = false;

// Smallest angle between two directions, in [0, PI], whatever multiple of 2 PI separates the
// inputs. For a = 3.0 and b = -3.0, d is 6.0 and the result is 2 PI - 6.0, about 0.283.
float angleBetween(float a, float b)
{
    float d = std::fmod(std::fabs(a - b), 2.0f * PI);
    return std::min(d, 2.0f * PI - d);
}
}

TEST_F(OrnMesh, HoldsEveryAttributeOfBumpMappingAndThirtySixTriangleBinsInsideTheBudget)
{
    EXPECT_EQ(file->attributeMask & 0x0F, 0x0Fu) << "position, normal, tangent and texture coordinate";
    ASSERT_EQ(file->bins.size(), size_t(BIN_COUNT));
    uint64_t triangles = 0;
    for (int n = 0; n < BIN_COUNT; ++n) {
        const IndexBin& b = bin(n);
        SCOPED_TRACE("bin " + std::to_string(n));
        EXPECT_EQ(b.primitive, 4u) << "triangles";
        EXPECT_GT(b.indexCount, 0u);
        EXPECT_EQ(b.indexCount % 3, 0u);
        // Asserted before the loop reads the bin's indices, so those reads stay inside the index
        // buffer; the 64-bit sum cannot overflow.
        ASSERT_LE(uint64_t(b.firstIndex) + b.indexCount, file->indexCount);
        // Inverted starting values, so the first index sets both; the check above guarantees at
        // least one index.
        uint32_t lowest = UINT32_MAX, highest = 0;
        for (uint32_t i = 0; i < b.indexCount; ++i) {
            lowest = std::min(lowest, index(b, i));
            highest = std::max(highest, index(b, i));
        }
        // The stored vertex range is exactly the one the indices use.
        EXPECT_EQ(b.lowestVertex, lowest);
        EXPECT_EQ(b.highestVertex, highest);
        // Every index must name an existing vertex; the later tests walk lowestVertex to
        // highestVertex and rely on this.
        EXPECT_LT(highest, file->vertexCount);
        triangles += b.indexCount / 3;
    }
    EXPECT_LE(triangles, TRIANGLE_BUDGET);
    // The fir is where the triangles are spent.
    EXPECT_GT(bin(0).indexCount / 3, triangles / 2);
}

TEST_F(OrnMesh, FirStandsAtTheOriginInsideTheRibbonsWithItsStarAboveTheApex)
{
    Box fir = bounds(0);
    EXPECT_NEAR(fir.centre().x, 0.0f, 0.05f);
    EXPECT_NEAR(fir.centre().z, 0.0f, 0.05f);
    EXPECT_NEAR(fir.low.y, 0.0f, 0.05f) << "the trunk stands on the ground";
    EXPECT_GT(fir.high.y, 3.4f);
    EXPECT_LE(fir.high.y, 3.5f);
    EXPECT_GT(fir.size().x, 1.4f) << "the lowest branches reach out to about 0.8";
    EXPECT_LT(fir.size().x, 1.62f);

    // Every needle sits just inside the ribbons, which are wound 0.025 inside
    // the radius of their lights.
    const IndexBin& b = bin(0);
    float worst = -1.0f;
    // Walks the stored vertex range, which the first test ties to exactly the vertices the indices
    // use.
    for (uint32_t v = b.lowestVertex; v <= b.highestVertex; ++v) {
        V3 p = position(v);
        // Signed distance outside the ribbons. Below y = 0.2 the allowed radius is held at
        // ribbonRadius(0.2) = 0.8, so the trunk and lowest branches are measured against 0.8
        // rather than a wider cone.
        worst = std::max(worst, std::hypot(p.x, p.z) - ribbonRadius(std::max(p.y, 0.2f)));
    }
    // -0.0f compares equal to 0.0f, so every needle must be strictly inside.
    EXPECT_LT(worst, -0.0f);

    // The foliage is dense at every height: in each slice of the cone some
    // vertex reaches close to the ribbons.
    for (float y = 0.3f; y < 3.2f; y += 0.1f) {
        // Starting at 0 makes a slice with no vertices fail.
        float reach = 0.0f;
        for (uint32_t v = b.lowestVertex; v <= b.highestVertex; ++v) {
            V3 p = position(v);
            if (p.y >= y && p.y < y + 0.1f)
                reach = std::max(reach, std::hypot(p.x, p.z));
        }
        EXPECT_GT(reach, ribbonRadius(y + 0.1f) - 0.08f) << "at height " << y;
    }

    Box metal = bounds(1);
    EXPECT_GT(metal.high.y, 3.75f) << "the star's top point";
    EXPECT_LT(metal.high.y, 4.0f) << "the star stays below the messages";
    EXPECT_GT(metal.low.y, 0.0f);
    EXPECT_LT(std::max(metal.size().x, metal.size().z), 1.7f);
    // Ornaments hang by the branch tips, none far outside the ribbons.
    const IndexBin& m = bin(1);
    for (uint32_t v = m.lowestVertex; v <= m.highestVertex; ++v) {
        V3 p = position(v);
        // The star rises above 3.4 and is left out here; only the ornaments below it are held to
        // the ribbons.
        if (p.y < 3.4f) {
            // ASSERT stops at the first stray vertex rather than reporting every one.
            ASSERT_LT(std::hypot(p.x, p.z), ribbonRadius(p.y) + 0.06f) << "vertex " << v << " at height " << p.y;
        }
    }
}

TEST_F(OrnMesh, MessagesAreOneLineEachAboveTheStarFacingTheFront)
{
    for (int n : {2, 3}) {
        SCOPED_TRACE("bin " + std::to_string(n));
        Box box = bounds(n);
        EXPECT_NEAR(box.centre().x, 0.0f, 0.1f);
        EXPECT_NEAR(box.centre().y, 4.3f, 0.05f);
        EXPECT_NEAR(box.centre().z, 0.0f, 0.01f);
        EXPECT_NEAR(box.size().x, 3.0f, 0.3f);
        EXPECT_NEAR(box.size().y, 0.45f, 0.03f);
        EXPECT_LT(box.size().z, 0.1f) << "lettering, not a block";
        // u runs along the line so the texture can sweep across it.
        const IndexBin& b = bin(n);
        for (uint32_t v = b.lowestVertex; v <= b.highestVertex; ++v) {
            // u maps x linearly over a span 3.2 wide centred on 0: x = -1.6 gives 0, x = 0 gives
            // 0.5, and x = 1.5 gives about 0.969.
            float expected = position(v).x / 3.2f + 0.5f;
            ASSERT_NEAR(uv(v)[0], expected, 0.02f) << "vertex " << v;
        }
    }
    // Two different greetings.
    EXPECT_NE(bin(2).indexCount, bin(3).indexCount);
}

TEST_F(OrnMesh, TwisterIsFourThinBandsThatTheirTextureCoordinateTellsApart)
{
    Box box = bounds(4);
    EXPECT_NEAR(box.low.x, -0.5f, 1e-3f);
    EXPECT_NEAR(box.high.x, 0.5f, 1e-3f);
    EXPECT_NEAR(box.low.y, 0.0f, 1e-3f);
    EXPECT_NEAR(box.high.y, 1.0f, 1e-3f);
    EXPECT_NEAR(box.size().z, 0.04f, 1e-3f);

    const IndexBin& b = bin(4);
    std::map<int, int> verticesPerBand;
    std::set<float> heights;
    for (uint32_t v = b.lowestVertex; v <= b.highestVertex; ++v) {
        float u = uv(v)[0];
        // The band is the integer part of u, so each band uses its own unit range of u, [0, 1) for
        // band 0 up to [3, 4) for band 3.
        int band = static_cast<int>(std::floor(u));
        ASSERT_GE(band, 0);
        ASSERT_LE(band, 3);
        ++verticesPerBand[band];
        EXPECT_FLOAT_EQ(uv(v)[1], position(v).y) << "v is the height";
        heights.insert(position(v).y);
    }
    // All four bands must be present, which also makes verticesPerBand[0] below an existing entry.
    ASSERT_EQ(verticesPerBand.size(), 4u);
    for (const auto& [band, count] : verticesPerBand)
        EXPECT_EQ(count, verticesPerBand[0]) << "band " << band << " is a copy of band 0";
    // Distinct heights across all bands; 64 rows between them need 65 distinct heights.
    EXPECT_GE(heights.size(), 65u) << "at least 64 rows";
}

TEST_F(OrnMesh, PianoKeysLieOnTheRingEachInsideItsGlowShell)
{
    for (int k = 0; k < 14; ++k) {
        SCOPED_TRACE("key " + std::to_string(k));
        // Key k's top is bin 5 + k, and its glow shell is bin 19 + k.
        Box top = bounds(5 + k), shell = bounds(19 + k);
        EXPECT_GE(top.low.y, 0.0f);
        EXPECT_LT(top.high.y, 0.05f) << "flat on the ground";
        // Key 0 is centred at angle 0, the +x axis, and each later key lies one fourteenth of a
        // turn further from +x towards -z, the direction azimuth measures.
        float centreAngle = 2.0f * PI * static_cast<float>(k) / 14.0f;
        for (int n : {5 + k, 19 + k}) {
            const IndexBin& b = bin(n);
            for (uint32_t v = b.lowestVertex; v <= b.highestVertex; ++v) {
                V3 p = position(v);
                float r = std::hypot(p.x, p.z);
                ASSERT_GT(r, 0.95f);
                ASSERT_LT(r, 1.5f);
                // Within half a sector, PI / 14, of the key's centre angle, so no key or shell
                // strays into a neighbour's sector.
                ASSERT_LT(angleBetween(azimuth(p), centreAngle), PI / 14.0f) << "inside its own sector";
            }
        }
        // The shell wraps the key: larger on every side but the ground.
        EXPECT_LT(shell.low.x, top.low.x);
        EXPECT_LT(shell.low.z, top.low.z);
        EXPECT_GT(shell.high.x, top.high.x);
        EXPECT_GT(shell.high.z, top.high.z);
        EXPECT_GT(shell.high.y, top.high.y);
        EXPECT_LT(shell.high.y, 0.3f);
    }
    Box first = bounds(5);
    // hypot with 0 is just |high.x|; key 0 is centred on +x, so its farthest x is about the ring's
    // outer radius of 1.45.
    EXPECT_NEAR(std::hypot(first.high.x, 0.0f), 1.45f, 0.02f) << "key 0 points along +x";
}

TEST_F(OrnMesh, GiftsAreCentredOnTheirOriginWithDifferentProportions)
{
    std::set<std::array<int, 3>> shapes;
    for (int n = 33; n <= 35; ++n) {
        SCOPED_TRACE("bin " + std::to_string(n));
        Box box = bounds(n);
        EXPECT_NEAR(box.centre().x, 0.0f, 0.02f);
        EXPECT_NEAR(box.centre().y, 0.0f, 0.02f);
        EXPECT_NEAR(box.centre().z, 0.0f, 0.02f);
        float across = std::max({box.size().x, box.size().y, box.size().z});
        EXPECT_GT(across, 1.0f);
        EXPECT_LT(across, 1.3f);
        // Each size is truncated to tenths, so 0.84 becomes 8 and 1.12 becomes 11; the set keeps
        // three entries only if no two gifts truncate to the same triple.
        shapes.insert({int(box.size().x * 10), int(box.size().y * 10), int(box.size().z * 10)});
    }
    EXPECT_EQ(shapes.size(), 3u);
}

// For a closed surface wound consistently, every directed edge is matched by
// its reverse; a flipped or missing face leaves edges unmatched. Outward
// winding makes the enclosed volume positive.
TEST_F(OrnMesh, EveryBinIsClosedAndWoundOutwardAsItsNormalsFace)
{
    // Hashes the raw bit patterns of the six coordinates. Keys compare positions exactly, so
    // vertices duplicated at a seam, with one position but their own normal or uv, still join into
    // one edge.
    struct EdgeHash {
        size_t operator()(const std::array<float, 6>& e) const
        {
            size_t h = 0;
            for (float f : e) {
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                h = h * 1000003u ^ bits;
            }
            return h;
        }
    };
    for (int n = 0; n < BIN_COUNT; ++n) {
        SCOPED_TRACE("bin " + std::to_string(n));
        const IndexBin& b = bin(n);
        // Signed count per directed edge: a -> c adds 1 to key (a, c) and takes 1 from key (c, a),
        // and the neighbour's c -> a undoes both. A flipped neighbour adds to (a, c) again,
        // leaving 2 and -2.
        std::unordered_map<std::array<float, 6>, int, EdgeHash> edges;
        double volume = 0.0;
        int facingAway = 0;
        // The volume of a closed surface does not depend on the origin; taking the bin's box
        // centre keeps the tetrahedra small for bins placed far from the world origin.
        V3 origin = bounds(n).centre();
        for (uint32_t i = 0; i < b.indexCount; i += 3) {
            uint32_t t[3] = {index(b, i), index(b, i + 1), index(b, i + 2)};
            V3 p[3] = {position(t[0]), position(t[1]), position(t[2])};
            // Specks under 2 square millimetres may tip either way once
            // positions are stored to 1/8192; a flipped face points clearly away.
            V3 face = cross(p[1] - p[0], p[2] - p[0]);
            V3 facing = normal(t[0]) + normal(t[1]) + normal(t[2]);
            // length(face) is twice the area, so 4e-6 is an area of 2e-6, the 2 square millimetres
            // in metres. A face is flagged only when the cosine between face and summed normals is
            // below -0.1, about 96 degrees, so near-perpendicular faces pass.
            if (length(face) > 4e-6f && dot(face, facing) < -0.1f * length(face) * length(facing))
                ++facingAway;
            // Signed tetrahedron volume, a triple product over 6; summed over a closed surface
            // wound outward, it gives the enclosed volume as a positive number.
            volume += dot(p[0] - origin, cross(p[1] - origin, p[2] - origin)) / 6.0;
            for (int k = 0; k < 3; ++k) {
                // + 0.0f turns -0 into +0, which hashes alike.
                V3 a = p[k] + V3{0, 0, 0}, c = p[(k + 1) % 3] + V3{0, 0, 0};
                ++edges[{a.x, a.y, a.z, c.x, c.y, c.z}];
                --edges[{c.x, c.y, c.z, a.x, a.y, a.z}];
            }
        }
        int open = 0;
        // Any nonzero balance marks an edge whose reverse is missing or doubled.
        for (const auto& [edge, balance] : edges)
            open += balance != 0;
        EXPECT_EQ(open, 0) << "edges without their reverse";
        EXPECT_EQ(facingAway, 0) << "triangles wound against their normals";
        EXPECT_GT(volume, 0.0);
    }
}

TEST_F(OrnMesh, EnclosedVolumesMatchTheShapes)
{
    // The same signed sum as in the closure test, but about the world origin, which gives the same
    // total for the closed surfaces that test checks.
    auto volumeOf = [&](int n) {
        const IndexBin& b = bin(n);
        double volume = 0.0;
        for (uint32_t i = 0; i < b.indexCount; i += 3) {
            V3 p[3] = {position(index(b, i)), position(index(b, i + 1)), position(index(b, i + 2))};
            volume += dot(p[0], cross(p[1], p[2])) / 6.0;
        }
        return volume;
    };
    // Four slabs of 1 x 1 x 0.04, 0.16 in all, within 0.001.
    EXPECT_NEAR(volumeOf(4), 4 * 1.0 * 1.0 * 0.04, 1e-3) << "four bands";
    // A key is a ring sector 0.45 deep covering 80% of its 1/14 of the ring, 0.02 thick.
    double sector = 0.8 * (PI * (1.45 * 1.45 - 1.0 * 1.0)) / 14.0;
    EXPECT_NEAR(volumeOf(5), sector * 0.02, sector * 0.02 * 0.05);
    // The gift boxes, a little more with ribbons and bows.
    const double boxes[3] = {0.84 * 0.84 * 0.84, 1.12 * 0.52 * 0.80, 0.60 * 1.0 * 0.60};
    for (int g = 0; g < 3; ++g) {
        EXPECT_GT(volumeOf(33 + g), boxes[g] * 0.97) << "gift " << g;
        EXPECT_LT(volumeOf(33 + g), boxes[g] * 1.1) << "gift " << g;
    }
}

TEST_F(OrnMesh, NormalsAreUnitAndTangentsFollowTheTextureAcrossEachTriangle)
{
    int badNormals = 0, badTangents = 0, againstTexture = 0, checked = 0;
    for (uint32_t v = 0; v < file->vertexCount; ++v) {
        V3 n = normal(v);
        auto t = tangent(v);
        V3 t3{t[0], t[1], t[2]};
        badNormals += std::fabs(length(n) - 1.0f) > 1e-3f;
        // Length within 1e-3 of 1, a dot product with the normal under 2e-3, and w exactly +1 or
        // -1.
        badTangents += std::fabs(length(t3) - 1.0f) > 1e-3f || std::fabs(dot(n, t3)) > 2e-3f ||
                       (t[3] != 1.0f && t[3] != -1.0f);
    }
    EXPECT_EQ(badNormals, 0);
    EXPECT_EQ(badTangents, 0) << "unit, at right angles to the normal, handedness +-1";

    // Where a triangle's texture coordinates span a real area, its vertices'
    // tangents point along its dP/du and their w gives the side of dP/dv.
    for (int n = 0; n < BIN_COUNT; ++n) {
        const IndexBin& b = bin(n);
        for (uint32_t i = 0; i < b.indexCount; i += 3) {
            uint32_t t[3] = {index(b, i), index(b, i + 1), index(b, i + 2)};
            V3 e1 = position(t[1]) - position(t[0]), e2 = position(t[2]) - position(t[0]);
            float du1 = uv(t[1])[0] - uv(t[0])[0], dv1 = uv(t[1])[1] - uv(t[0])[1];
            float du2 = uv(t[2])[0] - uv(t[0])[0], dv2 = uv(t[2])[1] - uv(t[0])[1];
            // Determinant of the triangle's two uv edges; near zero, the texture gives no usable
            // direction across this triangle, so it is skipped.
            float det = du1 * dv2 - du2 * dv1;
            if (std::fabs(det) < 1e-7f)
                continue;
            // Solves e1 = du1 dPdu + dv1 dPdv and e2 = du2 dPdu + dv2 dPdv by Cramer's rule.
            V3 dPdu = (e1 * dv2 - e2 * dv1) * (1.0f / det);
            V3 dPdv = (e2 * du1 - e1 * du2) * (1.0f / det);
            for (uint32_t v : t) {
                auto tv = tangent(v);
                V3 tangentV{tv[0], tv[1], tv[2]};
                // Bitangent rebuilt as normal x tangent, with its side chosen by w.
                V3 bitangent = cross(normal(v), tangentV) * tv[3];
                ++checked;
                // A vertex counts against if either direction points backwards; a vertex is
                // checked once for each triangle it belongs to.
                againstTexture += dot(tangentV, dPdu) < 0.0f || dot(bitangent, dPdv) < 0.0f;
            }
        }
    }
    // Ensures the determinant skip has not passed over almost every triangle.
    ASSERT_GT(checked, 100000);
    // Under 0.5 per cent may disagree, which leaves room for vertices shared by triangles whose
    // texture turns between them.
    EXPECT_LT(againstTexture, checked / 200) << againstTexture << " of " << checked;
}

// Shape extrusion against the real driver: ring, vertex and index counts, the
// index width, the built mesh read back from GL (positions, frames, texture
// coordinates, winding against normals), bad set-ups, and a picture of the
// demo's seven ribbons.
#include "effects/EnvelopeShapeFunctor.h"
#include "effects/ShapeExtrude.h"

#include "EffectsPictures.h"
#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {
constexpr float PI = std::numbers::pi_v<float>;

// vertices() divides the buffer's byte size by sizeof(Vertex), so this struct has to match the
// 32-byte stride the first test checks: position at offset 0, normal at 12, the two texture
// coordinates at 24.
struct Vertex {
    Vector3 position;
    Vector3 normal;
    float u, v;
};

float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed cross product. Applied to (b - a) x (c - a), it gives a face normal that points out
// of the side from which a, b, c run counter-clockwise; it is not normalised.
Vector3 cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vector3& v) { return std::sqrt(dot(v, v)); }

// A path given by a function, with a constant width.
class PathFunctor : public ShapeFunctor {
public:
    // The path function is taken by value and moved into the member, so the functor owns its own
    // copy.
    PathFunctor(std::function<Vector3(float)> path, float width) : at(std::move(path)), pathWidth(width) {}
    // The four-argument form always reports +y as up, whatever the position. It then takes
    // position and width from the three-argument form.
    void evaluate(float t, Vector3& position, Vector3& up, float& width) const override
    {
        evaluate(t, position, width);
        up = {0, 1, 0};
    }
    // The width is the same for every t. Only the position comes from the stored function.
    void evaluate(float t, Vector3& position, float& width) const override
    {
        position = at(t);
        width = pathWidth;
    }

private:
    std::function<Vector3(float)> at;
    float pathWidth;
};

// t from 0 to 1 maps to x from 0 to 4, so t = 0.5 gives x = 2. The width scales the profile round
// the path.
std::unique_ptr<ShapeFunctor> straightAlongX(float width = 1.0f)
{
    return std::make_unique<PathFunctor>([](float t) { return Vector3(t * 4.0f, 0, 0); }, width);
}

// The ribbons' profile: a pentagon with its first point repeated at the end,
// drawn counter-clockwise, normals pointing out.
void addRibbonProfile(ShapeExtrude& shape)
{
    shape.beginProfile();
    // n runs from 5 down to 0, giving six points. Angles 0 and 2π give the same point, which is
    // the repeated first point.
    for (int n = 5; n >= 0; --n) {
        const float a = static_cast<float>(n) * 2.0f * PI / 5.0f;
        // (cos + sin, cos - sin) is a rotation by 45 degrees combined with a mirror. This turns
        // the falling angles into a counter-clockwise outline of radius 0.05 · √2 ≈ 0.0707. For n
        // = 0: p = q = 0.05.
        const float p = (std::cos(a) + std::sin(a)) * 0.05f, q = (std::cos(a) - std::sin(a)) * 0.05f;
        const float l = std::sqrt(p * p + q * q);
        // p / l and q / l form the unit vector from the centre to the point, so each normal points
        // straight out. For n = 0 it is (0.7071, 0.7071).
        shape.addProfilePoint(p, q, p / l, q / l);
    }
}

// A square profile of half-size 1, counter-clockwise, with outward normals.
void addSquareProfile(ShapeExtrude& shape)
{
    shape.beginProfile();
    // The corners run (1,-1), (1,1), (-1,1), (-1,-1). There is no repeated point, so the closing
    // edge back to the first corner has area.
    shape.addProfilePoint(1, -1, 0.7071f, -0.7071f);
    shape.addProfilePoint(1, 1, 0.7071f, 0.7071f);
    shape.addProfilePoint(-1, 1, -0.7071f, 0.7071f);
    shape.addProfilePoint(-1, -1, -0.7071f, -0.7071f);
}

// One of the seven ribbons wound round the tree: sixteen keys from the top
// down to the bottom, a tenth of the profile's size.
std::unique_ptr<ShapeFunctor> treeRibbon(int r)
{
    // EnvelopeKey takes a value and then a time. Here w gets a single key: value 1 at time 0.
    Ref<Envelope> x(new Envelope()), y(new Envelope()), z(new Envelope()), w(new Envelope());
    w->addKey(EnvelopeKey(1.0f, 0.0f));
    // There are sixteen keys at times u = 0, 1/15, …, 1.
    for (int k = 0; k < 16; ++k) {
        // k · 2π / 15 makes one full turn over the sixteen keys. r · 2π / 7 spreads the seven
        // ribbons evenly round; ribbon 1 starts about 0.898 rad on.
        const float a = k * 2.0f * PI / 15.0f + r * 2.0f * PI / 7.0f;
        // d grows from 0.01 to 0.80 and the height h falls from 3.5 to 0.2. At k = 15: u = 1, d =
        // 0.80, h = 0.2.
        const float u = k / 15.0f, d = u * 0.79f + 0.01f, h = (1.0f - u) * 3.3f + 0.2f;
        // The horizontal radius is (d - 0.025) · √2. At the bottom key that is 0.775 · √2 ≈ 1.096.
        x->addKey(EnvelopeKey((d - 0.025f) * (std::cos(a) + std::sin(a)), u));
        y->addKey(EnvelopeKey(h, u));
        z->addKey(EnvelopeKey((d - 0.025f) * (std::cos(a) - std::sin(a)), u));
    }
    // The three empty Refs fill the slots between the position envelopes and the width envelope.
    return std::make_unique<EnvelopeShapeFunctor>(x, y, z, Ref<Envelope>(), Ref<Envelope>(), Ref<Envelope>(), w,
                                                  0.1f);
}

Ref<ShapeExtrude> treeRibbons()
{
    Ref<ShapeExtrude> shape(new ShapeExtrude());
    // At 64 segments per unit, each ribbon's range of 0 to 1 gives 64 rings. That makes 2304
    // indices per ribbon, which the winding test counts on.
    shape->segmentsPerUnit = 64;
    shape->setTextureScale(1.0f, 1.0f);
    addRibbonProfile(*shape);
    for (int r = 0; r < 7; ++r) {
        // The first ribbon uses the pentagon just added. Each later ribbon begins a copied
        // profile, so profiles and paths stay equal in number; build fails when they differ.
        if (r > 0)
            shape->beginCopiedProfile();
        shape->addFunctor(treeRibbon(r), 0.0f, 1.0f);
    }
    return shape;
}

// Each test gets its own GL context and a bound vertex array object. The helpers read buffers back
// through that context.
class ShapeExtrudeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no GL call runs without a context.
        ASSERT_TRUE(context.ready());
        // A core context keeps the element array binding in a vertex array.
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
    }
    void TearDown() override
    {
        // The vertex array is unbound before it is deleted, so the context is left with no
        // binding.
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao);
    }

    // Binds the name, queries it, and rebinds 0 so the caller's binding is not disturbed. The -1
    // start value is returned only if the query writes nothing. For the element target, this
    // binding is recorded in the fixture's vertex array.
    static GLint bufferParameter(GLenum target, GLuint name, GLenum parameter)
    {
        GLint value = -1;
        glBindBuffer(target, name);
        glGetBufferParameteriv(target, parameter, &value);
        glBindBuffer(target, 0);
        return value;
    }

    // The element count comes from GL_BUFFER_SIZE, not from the shape. For 398 vertices that is
    // 12736 bytes, giving 398 entries.
    static std::vector<Vertex> vertices(const Mesh& mesh)
    {
        const GLuint name = mesh.vertexBuffer()->name();
        std::vector<Vertex> read(static_cast<size_t>(bufferParameter(GL_ARRAY_BUFFER, name, GL_BUFFER_SIZE)) /
                                 sizeof(Vertex));
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(read.size() * sizeof(Vertex)), read.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return read;
    }

    // The raw bytes are read, then each index is widened by copying indexSize() bytes into a
    // zeroed 32-bit value. Callers see 16-bit and 32-bit index buffers the same way.
    static std::vector<uint32_t> indices(const Mesh& mesh)
    {
        const IndexBuffer& buffer = *mesh.indexBuffer();
        const size_t bytes = static_cast<size_t>(bufferParameter(GL_ELEMENT_ARRAY_BUFFER, buffer.name(), GL_BUFFER_SIZE));
        std::vector<uint8_t> raw(bytes);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.name());
        glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), raw.data());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        std::vector<uint32_t> read;
        for (size_t i = 0; i < bytes; i += static_cast<size_t>(buffer.indexSize())) {
            uint32_t value = 0;
            std::memcpy(&value, &raw[i], static_cast<size_t>(buffer.indexSize()));
            read.push_back(value);
        }
        return read;
    }

    // The context is constructed before SetUp runs. vao stays 0 until SetUp generates it.
    GLTestContext context;
    GLuint vao = 0;
};
}

TEST_F(ShapeExtrudeTest, OneUnitAtSixtyFourRingsWithTheRibbonProfile)
{
    TestLog log;
    Ref<ShapeExtrude> shape(new ShapeExtrude());
    shape->segmentsPerUnit = 64;
    addRibbonProfile(*shape);
    shape->addFunctor(straightAlongX(), 0.0f, 1.0f);
    Ref<Mesh> mesh = shape->build();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(shape->mesh(), mesh);

    // Counted from the shape: 64 rings of 6 points; two fans, each of 6 rim
    // points and a centre; a quad between each pair of neighbouring rings for
    // each of the 6 profile edges (the last edge joins the repeated point to
    // the first, with no area); a triangle per rim edge in each fan.
    const uint32_t rings = 64, n = 6;
    // 64 rings of 6 points is 384, plus two fans of 6 rim points and a centre each (14), giving
    // 398.
    const uint32_t expectedVertices = rings * n + 2 * (n + 1);
    // 2 · 6 · 63 = 756 tube triangles plus 2 · 6 = 12 fan triangles makes 768 triangles, or 2304
    // indices.
    const uint32_t expectedIndices = 3 * (2 * n * (rings - 1) + 2 * n);
    EXPECT_EQ(expectedVertices, 398u);
    EXPECT_EQ(expectedIndices, 2304u);

    ASSERT_EQ(shape->segments().size(), 1u);
    EXPECT_EQ(shape->segments()[0].rings, rings);
    EXPECT_EQ(shape->vertexCount(), static_cast<int>(expectedVertices));
    // 398 vertices fit in 16 bits, so 2-byte indices are expected.
    EXPECT_EQ(mesh->indexBuffer()->indexSize(), 2);
    ASSERT_EQ(mesh->binCount(), 1);
    // The single bin is compared field by field against the index and vertex ranges of the whole
    // mesh.
    EXPECT_EQ(*mesh->bin(0), (IndexBin{0, expectedIndices - 1, expectedIndices, 0, expectedVertices - 1, 4}));
    // 398 vertices · 32 bytes = 12736 bytes, uploaded once as static data.
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, mesh->vertexBuffer()->name(), GL_BUFFER_SIZE),
              static_cast<GLint>(expectedVertices * 32));
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, mesh->vertexBuffer()->name(), GL_BUFFER_USAGE), GL_STATIC_DRAW);
    // 2304 indices · 2 bytes = 4608 bytes.
    EXPECT_EQ(bufferParameter(GL_ELEMENT_ARRAY_BUFFER, mesh->indexBuffer()->name(), GL_BUFFER_SIZE),
              static_cast<GLint>(expectedIndices * 2));
    // These offsets are the ones the Vertex struct and drawLit's attribute pointers assume.
    const VertexBuffer& layout = *mesh->vertexBuffer();
    EXPECT_EQ(layout.stride(), 32);
    ASSERT_EQ(layout.attributeCount(), 3);
    EXPECT_EQ(layout.attribute(0).semantic, VertexBuffer::POSITION);
    EXPECT_EQ(layout.attribute(1).semantic, VertexBuffer::NORMAL);
    EXPECT_EQ(layout.attribute(1).offset, 12);
    EXPECT_EQ(layout.attribute(2).semantic, VertexBuffer::TEXCOORD);
    EXPECT_EQ(layout.attribute(2).offset, 24);
    EXPECT_EQ(layout.attribute(2).components, 2);

    const std::vector<uint32_t> read = indices(*mesh);
    ASSERT_EQ(read.size(), expectedIndices);
    for (uint32_t index : read)
        ASSERT_LT(index, expectedVertices);
    // The start fan's centre is vertex 384 + 6, the end fan's the last one.
    EXPECT_EQ(read[3 * 2 * n * (rings - 1)], 390u);
    // The end fan's last triangle: centre, last rim point, back to the first.
    EXPECT_EQ(read[expectedIndices - 3], 397u);
    // The end fan's rim points are vertices 391 to 396 and its centre is 397.
    EXPECT_EQ(read[expectedIndices - 2], 396u);
    EXPECT_EQ(read.back(), 391u);
    // A successful build writes nothing to the log.
    EXPECT_EQ(log.text(), "");
}

// A straight path along +x: every ring lies in a plane x = const, at the
// width's scale round the path, and the texture coordinates follow the rings.
TEST_F(ShapeExtrudeTest, RingsSitAcrossThePathAtTheWidthWithTheirTextureCoordinates)
{
    Ref<ShapeExtrude> shape(new ShapeExtrude());
    // Eight segments per unit over t from 0 to 1 gives 8 rings. Ring r sits at t = r / 8, so the
    // last ring is at t = 0.875.
    shape->segmentsPerUnit = 8;
    // The tube is textured with U scale 2 and V scale 3; the caps use their own scale below.
    shape->setTextureScale(2.0f, 3.0f);
    shape->setCapTextureScale(0.5f, 0.25f);
    addSquareProfile(*shape);
    shape->addFunctor(straightAlongX(0.5f), 0.0f, 1.0f);
    ASSERT_TRUE(shape->build());
    const std::vector<Vertex> v = vertices(*shape->mesh());
    const int rings = 8, n = 4;
    // 8 · 4 ring points plus two fans of 4 rim points and a centre makes 42.
    ASSERT_EQ(v.size(), size_t(rings * n + 2 * n + 2));

    for (int r = 0; r < rings; ++r)
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE(testing::Message() << "ring " << r << " point " << j);
            const Vertex& vertex = v[static_cast<size_t>(r * n + j)];
            // Rings are spaced by 1 / rings in t, not by 1 / (rings - 1). Ring 7 lands at x = 3.5.
            const float t = r / 8.0f;
            EXPECT_NEAR(vertex.position.x, t * 4.0f, 1e-5);
            // Square corners at half-size 1 scaled by the width 0.5.
            EXPECT_NEAR(std::hypot(vertex.position.y, vertex.position.z), std::sqrt(2.0f) * 0.5f, 1e-5);
            // On a straight path along x, every normal lies in its ring's plane.
            EXPECT_NEAR(vertex.normal.x, 0.0f, 1e-5);
            EXPECT_NEAR(length(vertex.normal), 1.0f, 1e-5);
            // The normal points away from the path.
            EXPECT_GT(dot(vertex.normal, {0, vertex.position.y, vertex.position.z}), 0.0f);
            // The four profile points get u = 0, 2/3, 4/3, 2.
            EXPECT_FLOAT_EQ(vertex.u, j * 2.0f / 3.0f);
            // v follows t times the V scale. Ring 7 gets 0.875 · 3 = 2.625.
            EXPECT_FLOAT_EQ(vertex.v, t * 3.0f);
        }

    // The start fan: the first ring's points in reverse order facing back,
    // then the centre; the end fan: the last ring's points facing forward.
    const Vertex* start = &v[rings * n];
    // The start fan takes 4 rim points plus its centre, so the end fan begins 5 vertices later, at
    // 37.
    const Vertex* end = &v[rings * n + n + 1];
    const float profileX[] = {1, 1, -1, -1}, profileY[] = {-1, 1, 1, -1};
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        // Reversing the first ring's order turns the start fan to face -x.
        EXPECT_EQ(start[k].position, v[static_cast<size_t>(n - 1 - k)].position);
        EXPECT_EQ(start[k].normal, Vector3(-1, 0, 0));
        // Cap coordinates are the profile coordinates times the cap scale. For k = 0 this is
        // profile point 3 at (-1,-1), giving u = -0.5 and v = -0.25.
        EXPECT_FLOAT_EQ(start[k].u, profileX[n - 1 - k] * 0.5f);
        EXPECT_FLOAT_EQ(start[k].v, profileY[n - 1 - k] * 0.25f);
        EXPECT_EQ(end[k].position, v[static_cast<size_t>((rings - 1) * n + k)].position);
        EXPECT_EQ(end[k].normal, Vector3(1, 0, 0));
    }
    // The start centre is the path point at t = 0, the origin.
    EXPECT_NEAR(start[n].position.x, 0.0f, 1e-6);
    EXPECT_NEAR(length({0, start[n].position.y, start[n].position.z}), 0.0f, 1e-6);
    EXPECT_EQ(start[n].normal, Vector3(-1, 0, 0));
    // The end centre is the last ring's path point, at t = 0.875, which is x = 3.5, not at t = 1.
    EXPECT_NEAR(end[n].position.x, 3.5f, 1e-6);
    EXPECT_EQ(end[n].normal, Vector3(1, 0, 0));
}

// Every triangle of the demo's ribbons with an area faces the way its
// vertices' normals point, and away from the path: the tube outwards from
// its axis, the start fan backwards and the end fan forwards.
TEST_F(ShapeExtrudeTest, TubesAndCapsWindOutwardWithTheirNormals)
{
    Ref<ShapeExtrude> shape = treeRibbons();
    ASSERT_TRUE(shape->build());
    const std::vector<Vertex> v = vertices(*shape->mesh());
    const std::vector<uint32_t> read = indices(*shape->mesh());
    ASSERT_EQ(shape->segments().size(), 7u);

    int checked = 0, degenerate = 0;
    for (size_t s = 0; s < shape->segments().size(); ++s) {
        const ShapeExtrude::SegmentRecord& segment = shape->segments()[s];
        // Six profile points per ribbon, counting the repeated one.
        const uint32_t n = 6, rings = segment.rings;
        // 6 indices per quad · 6 edges · 63 ring gaps = 2268 tube indices, which come first in
        // each segment.
        const uint32_t tubeIndices = 6 * n * (rings - 1);
        // A fresh functor is built so the path can be evaluated here, apart from the one the shape
        // owns.
        std::unique_ptr<ShapeFunctor> path = treeRibbon(static_cast<int>(s));
        auto pathAt = [&](uint32_t ring) {
            Vector3 p;
            float w;
            // Evaluating at ring / rings matches how the shape places its rings along t.
            path->evaluate(static_cast<float>(ring) / static_cast<float>(rings), p, w);
            return p;
        };
        // Cap directions are estimated from the first two and last two ring positions.
        const Vector3 startDirection = pathAt(1) - pathAt(0);
        const Vector3 endDirection = pathAt(rings - 1) - pathAt(rings - 2);

        for (uint32_t i = 0; i < segment.indexCount; i += 3) {
            const uint32_t* tri = &read[segment.firstIndex + i];
            const Vertex &a = v[tri[0]], &b = v[tri[1]], &c = v[tri[2]];
            // The face normal is not normalised; only its sign against each vector is checked.
            const Vector3 face = cross(b.position - a.position, c.position - a.position);
            // The repeated profile point sits on the first one, up to rounding
            // (1e-7 here); real edges are millimetres long.
            const float shortest = std::min({length(b.position - a.position), length(c.position - b.position),
                                             length(a.position - c.position)});
            if (shortest < 1e-5f) {
                ++degenerate;
                continue;
            }
            SCOPED_TRACE(testing::Message() << "segment " << s << " index " << i);
            // Each corner's normal has to lie on the face's front side.
            for (const Vertex* corner : {&a, &b, &c})
                ASSERT_GT(dot(face, corner->normal), 0.0f);
            const Vector3 centroid = (a.position + b.position + c.position) * (1.0f / 3.0f);
            if (i < tubeIndices) {
                // The first corner's offset within the segment, divided by 6, gives its ring;
                // offset 60 is ring 10. The axis is then taken midway to the next ring.
                const uint32_t ring = (tri[0] - segment.firstVertex) / n;
                const Vector3 axis = (pathAt(ring) + pathAt(ring + 1)) * 0.5f;
                ASSERT_GT(dot(face, centroid - axis), 0.0f);
            } else if (i < tubeIndices + 3 * n) {
                ASSERT_LT(dot(face, startDirection), 0.0f);
            } else {
                ASSERT_GT(dot(face, endDirection), 0.0f);
            }
            ++checked;
        }
    }
    // Per ribbon, the two triangles of each of the 63 quads on the repeated
    // profile point have no area, and neither has each fan's triangle there.
    EXPECT_EQ(degenerate, 7 * (2 * 63 + 2));
    // 7 · 2304 / 3 = 5376 triangles in total, so none are skipped unseen.
    EXPECT_EQ(checked + degenerate, 7 * 2304 / 3);
}

TEST_F(ShapeExtrudeTest, RangesShorterThanTwoRingsFailAndKeepTheMesh)
{
    const struct {
        float t0, t1;
        bool builds;
    } cases[] = {
        {0.0f, 2.0f / 64.0f, true},
        {0.0f, 0.03f, false},
        {0.5f, 0.5f, false},
        {1.0f, 0.0f, false},
        {0.0f, NAN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t0 << " " << c.t1);
        TestLog log;
        Ref<ShapeExtrude> shape(new ShapeExtrude());
        shape->segmentsPerUnit = 64;
        addSquareProfile(*shape);
        shape->addFunctor(straightAlongX(), c.t0, c.t1);
        EXPECT_EQ(static_cast<bool>(shape->build()), c.builds);
        if (c.builds) {
            // Exactly the two rings the range allows.
            EXPECT_EQ(shape->segments()[0].rings, 2u);
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_FALSE(shape->mesh());
            EXPECT_TRUE(log.text().find("has fewer than two rings") != std::string::npos) << log.text();
        }
    }

    // A failed rebuild keeps the mesh of the last build.
    TestLog log;
    // The default segmentsPerUnit gives 8 rings over a range of 1, as the counts below show.
    Ref<ShapeExtrude> shape(new ShapeExtrude());
    addSquareProfile(*shape);
    shape->addFunctor(straightAlongX(), 0.0f, 1.0f);
    Ref<Mesh> built = shape->build();
    ASSERT_TRUE(built);
    // At one segment per unit the range of 1 gives fewer than two rings, so this rebuild fails.
    shape->segmentsPerUnit = 1;
    EXPECT_FALSE(shape->build());
    EXPECT_EQ(shape->mesh(), built);
    // The segment record and the vertex count also stay as the last successful build left them: 8
    // · 4 + 10 = 42.
    EXPECT_EQ(shape->segments()[0].rings, 8u);
    EXPECT_EQ(shape->vertexCount(), 8 * 4 + 10);
}

// 2 x rings + 6 vertices for a two-point profile, 3 x rings + 8 for three.
TEST_F(ShapeExtrudeTest, SixtyFiveThousandFiveHundredAndThirtySixVerticesSwitchTo32BitIndices)
{
    const struct {
        uint32_t twoPointRings, threePointRings, vertices;
        int indexSize;
    } cases[] = {
        {32756, 3, 65535, 2},
        {32765, 0, 65536, 4},
        {40000, 0, 80006, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertices);
        Ref<ShapeExtrude> shape(new ShapeExtrude());
        // At one segment per unit, the end of the t range equals the ring count.
        shape->segmentsPerUnit = 1;
        shape->beginProfile();
        shape->addProfilePoint(0, 1, 0, 1);
        shape->addProfilePoint(0, -1, 0, -1);
        // Two points per ring and two fans of 2 rim points plus a centre give 2 · rings + 6.
        shape->addFunctor(straightAlongX(), 0.0f, static_cast<float>(c.twoPointRings));
        if (c.threePointRings) {
            // A freshly begun three-point profile pairs with the second path, giving 3 · rings +
            // 8.
            shape->beginProfile();
            shape->addProfilePoint(1, 0, 1, 0);
            shape->addProfilePoint(-0.5f, 0.8f, -0.5f, 0.8f);
            shape->addProfilePoint(-0.5f, -0.8f, -0.5f, -0.8f);
            shape->addFunctor(straightAlongX(), 0.0f, static_cast<float>(c.threePointRings));
        }
        Ref<Mesh> mesh = shape->build();
        ASSERT_TRUE(mesh);
        EXPECT_EQ(shape->vertexCount(), static_cast<int>(c.vertices));
        EXPECT_EQ(mesh->indexBuffer()->indexSize(), c.indexSize);
        EXPECT_EQ(mesh->bin(0)->highestVertex, c.vertices - 1);
        const std::vector<uint32_t> read = indices(*mesh);
        ASSERT_EQ(read.size(), mesh->bin(0)->indexCount);
        uint32_t largest = 0;
        for (uint32_t index : read)
            largest = std::max(largest, index);
        // The last fan's centre is the last vertex, whatever the width.
        EXPECT_EQ(largest, c.vertices - 1);
        // The last triangle's first index is the end fan's centre.
        EXPECT_EQ(read[read.size() - 3], c.vertices - 1);
    }
}

TEST_F(ShapeExtrudeTest, TextureScalesHaveAFloor)
{
    Ref<ShapeExtrude> shape(new ShapeExtrude());
    // Both scale pairs start at 1.
    EXPECT_EQ(shape->textureScaleU(), 1.0f);
    EXPECT_EQ(shape->capTextureScaleV(), 1.0f);
    const struct {
        float u, v, storedU, storedV;
    } cases[] = {
        {0.0f, 0.0f, 0.0001f, 0.0001f},
        {-3.0f, 2.5f, 0.0001f, 2.5f},
        {0.0002f, 0.0001f, 0.0002f, 0.0001f},
        {NAN, 1.0f, 0.0001f, 1.0f},
    };
    for (const auto& c : cases) {
        shape->setTextureScale(c.u, c.v);
        EXPECT_EQ(shape->textureScaleU(), c.storedU);
        EXPECT_EQ(shape->textureScaleV(), c.storedV);
        // The cap setter follows the same rule as the tube setter.
        shape->setCapTextureScale(c.u, c.v);
        EXPECT_EQ(shape->capTextureScaleU(), c.storedU);
        EXPECT_EQ(shape->capTextureScaleV(), c.storedV);
    }
}

TEST_F(ShapeExtrudeTest, SetUpsThatCannotBeBuiltFailWithALogLine)
{
    const struct {
        const char* what;
        std::function<void(ShapeExtrude&)> setUp;
        const char* logLine;
    } cases[] = {
        {"more paths than profiles",
         [](ShapeExtrude& s) {
             addSquareProfile(s);
             s.addFunctor(straightAlongX(), 0, 1);
             // Two paths against one profile: every path needs its own profile.
             s.addFunctor(straightAlongX(), 0, 1);
         },
         "ShapeExtrude::build: 2 paths but 1 profiles"},
        {"more profiles than paths",
         [](ShapeExtrude& s) {
             addSquareProfile(s);
             // The copied profile has no path to follow.
             s.beginCopiedProfile();
             s.addFunctor(straightAlongX(), 0, 1);
         },
         "ShapeExtrude::build: 1 paths but 2 profiles"},
        {"a one-point profile",
         [](ShapeExtrude& s) {
             s.beginProfile();
             s.addProfilePoint(1, 0, 1, 0);
             s.addFunctor(straightAlongX(), 0, 1);
         },
         "ShapeExtrude::build: profile 0 has 1 points, fewer than two"},
        {"nothing", [](ShapeExtrude&) {}, "ShapeExtrude::build: nothing to build"},
        {"a point before any profile",
         [](ShapeExtrude& s) { EXPECT_FALSE(s.addProfilePoint(1, 0, 1, 0)); },
         "ShapeExtrude::addProfilePoint: no profile begun"},
        {"no path",
         [](ShapeExtrude& s) {
             addSquareProfile(s);
             EXPECT_FALSE(s.addFunctor(nullptr, 0, 1));
         },
         "ShapeExtrude::addFunctor: no path given"},
        {"a mesh too large",
         [](ShapeExtrude& s) {
             // 2^30 segments per unit over a range of 1000 exceeds the 1073741824-byte buffer
             // limit, so build refuses before allocating.
             s.segmentsPerUnit = 1 << 30;
             addSquareProfile(s);
             s.addFunctor(straightAlongX(), 0, 1000);
         },
         "ShapeExtrude::build: segment 0 needs more than 1073741824 bytes of buffers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestLog log;
        Ref<ShapeExtrude> shape(new ShapeExtrude());
        c.setUp(*shape);
        // Every failing case leaves no mesh, because none was built before.
        EXPECT_FALSE(shape->build());
        EXPECT_FALSE(shape->mesh());
        EXPECT_TRUE(log.contains(c.logLine)) << log.text();
    }
}

TEST_F(ShapeExtrudeTest, SegmentsFollowEachOtherWithCopiedProfiles)
{
    Ref<ShapeExtrude> shape(new ShapeExtrude());
    // Four segments per unit give the first segment 4 rings and 4 · 4 + 10 = 26 vertices.
    shape->segmentsPerUnit = 4;
    addSquareProfile(*shape);
    shape->addFunctor(straightAlongX(), 0.0f, 1.0f);
    shape->beginCopiedProfile();
    // The second path runs t from 0 to 2, so it gets 8 rings.
    shape->addFunctor(std::make_unique<PathFunctor>([](float t) { return Vector3(0, 5, t * 2.0f); }, 1.0f), 0.0f,
                      2.0f);
    EXPECT_EQ(shape->profileCount(), 2);
    Ref<Mesh> mesh = shape->build();
    ASSERT_TRUE(mesh);

    const auto& segments = shape->segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].vertexCount, 4u * 4 + 10);
    EXPECT_EQ(segments[1].rings, 8u);
    EXPECT_EQ(segments[1].firstVertex, segments[0].vertexCount);
    EXPECT_EQ(segments[1].firstIndex, segments[0].indexCount);
    // startCapEnd lies past the 32 ring points and the start fan's 5 vertices, where the end fan
    // begins.
    EXPECT_EQ(segments[1].startCapEnd, segments[1].firstVertex + 8 * 4 + 5);
    // Both segments are drawn through one bin.
    EXPECT_EQ(mesh->bin(0)->indexCount, segments[0].indexCount + segments[1].indexCount);

    const std::vector<Vertex> v = vertices(*mesh);
    const std::vector<uint32_t> read = indices(*mesh);
    for (size_t s = 0; s < 2; ++s)
        for (uint32_t i = 0; i < segments[s].indexCount; ++i) {
            const uint32_t index = read[segments[s].firstIndex + i];
            // Each segment's indices stay within its own vertices.
            ASSERT_GE(index, segments[s].firstVertex);
            ASSERT_LT(index, segments[s].firstVertex + segments[s].vertexCount);
        }
    // The copied square, swept along +z at y = 5.
    for (uint32_t k = 0; k < 4; ++k) {
        const Vector3& p = v[segments[1].firstVertex + k].position;
        EXPECT_NEAR(p.z, 0.0f, 1e-6);
        // The first ring of the second segment sits at t = 0, so z = 0, and it lies round (0, 5)
        // at the square's corner radius √2.
        EXPECT_NEAR(std::hypot(p.x, p.y - 5.0f), std::sqrt(2.0f), 1e-5);
    }
}

// A path through the origin along its own direction has no reference for its
// first frame, and a path that stands still has no direction: both still give
// finite vertices.
TEST_F(ShapeExtrudeTest, DegeneratePathsGiveFiniteVertices)
{
    const std::function<Vector3(float)> paths[] = {
        [](float t) { return Vector3(0, 0, t); },
        [](float) { return Vector3(1, 2, 3); },
        [](float t) { return Vector3(t < 0.5f ? 0.0f : t, 0, 0); },
    };
    for (const auto& path : paths) {
        Ref<ShapeExtrude> shape(new ShapeExtrude());
        addSquareProfile(*shape);
        shape->addFunctor(std::make_unique<PathFunctor>(path, 1.0f), 0.0f, 1.0f);
        ASSERT_TRUE(shape->build());
        for (const Vertex& vertex : vertices(*shape->mesh())) {
            ASSERT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y) &&
                        std::isfinite(vertex.position.z));
            ASSERT_TRUE(std::isfinite(vertex.normal.x) && std::isfinite(vertex.normal.y) &&
                        std::isfinite(vertex.normal.z));
        }
    }
}

namespace {
// The mesh lit from the front with back faces culled, seen from eye looking
// down -z with a vertical field of view of fov degrees (near 0.01, far 20).
// Returns RGB rows, top first.
std::vector<uint8_t> drawLit(const Mesh& mesh, const Vector3& eye, float fov, int width, int height)
{
    // Draws into its own framebuffer with RGBA8 colour and 24-bit depth, so the result does not
    // depend on any window.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Positions are only translated by the eye, never rotated. w = -v.z keeps points in front of
    // the eye. Depth maps v.z = -0.01 to -1 and v.z = -20 to 1 in normalised device space.
    const char* vertexSource = R"(#version 330 core
        layout(location = 0) in vec3 POSITION;
        layout(location = 1) in vec3 NORMAL;
        uniform vec3 eye;
        uniform vec2 focal;
        out vec3 normal;
        void main() {
            const float near = 0.01, far = 20.0;
            vec3 v = POSITION - eye;
            gl_Position = vec4(v.x * focal.x, v.y * focal.y,
                               v.z * (far + near) / (near - far) + 2.0 * far * near / (near - far), -v.z);
            normal = NORMAL;
        })";
    // Red ranges from 0.15 with no light up to 1.0, that is 38 to 255 as bytes. The clear colour's
    // red is about 13.
    const char* fragmentSource = R"(#version 330 core
        in vec3 normal;
        out vec4 colour;
        void main() {
            vec3 n = normalize(normal);
            float light = max(dot(n, normalize(vec3(0.3, 0.6, 1.0))), 0.0);
            colour = vec4(vec3(0.15) + vec3(0.85, 0.8, 0.7) * light, 1.0);
        })";
    // Compile errors show up only through the link status checked below.
    auto compile = [](GLenum kind, const char* source) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    glUseProgram(program);
    // A 45 degree field of view gives focal = 1 / tan(22.5°) ≈ 2.414.
    const float focal = 1.0f / std::tan(fov * PI / 360.0f);
    glUniform3f(glGetUniformLocation(program, "eye"), eye.x, eye.y, eye.z);
    // x is scaled by height / width to keep pixels square. At 480 × 640 the x focal is about 3.22.
    glUniform2f(glGetUniformLocation(program, "focal"), focal * height / width, focal);

    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer()->name());
    // Stride 32 and offsets 0 and 12 match the layout the first test checks.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // This binding is recorded in the fixture's vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer()->name());

    glViewport(0, 0, width, height);
    glClearColor(0.05f, 0.07f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // With default culling, only triangles wound counter-clockwise on screen are drawn, so
    // inward-wound ribbons would vanish.
    glEnable(GL_CULL_FACE);
    // The mesh's own index type is used, so both 16-bit and 32-bit meshes draw.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.bin(0)->indexCount), mesh.indexBuffer()->indexType(),
                   nullptr);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // Pixels are read from the colour attachment, bottom row first.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

    glUseProgram(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &framebuffer);
    // glGetError reports an error raised anywhere in the sequence above, not only in the last
    // call.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::vector<uint8_t> rgb;
    // Rows are flipped so the top comes first, and alpha is dropped.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
            rgb.insert(rgb.end(), pixel, pixel + 3);
        }
    return rgb;
}

// Pixels brighter than the background, and of those the ones lit strongly.
void countLit(const std::vector<uint8_t>& rgb, int& covered, int& bright)
{
    covered = bright = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] > 30) {
            ++covered;
            // Above 128, red needs a light factor of about 0.41 or more.
            if (rgb[i] > 128)
                ++bright;
        }
}
}

// The seven ribbons, whole and close up: they cover part of the picture and
// their outer faces, turned towards the light, are lit.
TEST_F(ShapeExtrudeTest, TheSevenRibbonsRender)
{
    Ref<ShapeExtrude> shape = treeRibbons();
    Ref<Mesh> mesh = shape->build();
    ASSERT_TRUE(mesh);
    int covered = 0, bright = 0;

    // The eye is level with the middle of the ribbons' 0.2 to 3.5 height range and 4.8 in front,
    // in a portrait 480 × 640 picture.
    const std::vector<uint8_t> whole = drawLit(*mesh, {0.0f, 1.8f, 4.8f}, 45.0f, 480, 640);
    pictures::write("ribbons", 480, 640, whole);
    countLit(whole, covered, bright);
    // More than 3072 pixels, one percent of the picture.
    EXPECT_GT(covered, 480 * 640 / 100);
    // At least a quarter of the covered pixels have to face the light strongly.
    EXPECT_GT(bright, covered / 4);

    // A hand's breadth in front of the middle of the first ribbon, where the
    // strand is some 30 pixels thick.
    Vector3 middle;
    float width = 0.0f;
    // The middle of ribbon 0 in t.
    treeRibbon(0)->evaluate(0.5f, middle, width);
    // The eye is placed 0.15 towards +z from the middle of ribbon 0, looking down -z back at it.
    const std::vector<uint8_t> close = drawLit(*mesh, middle + Vector3(0.0f, 0.0f, 0.15f), 45.0f, 320, 320);
    pictures::write("ribbon_close", 320, 320, close);
    countLit(close, covered, bright);
    // More than 3200 pixels, about 3 percent of 320 × 320.
    EXPECT_GT(covered, 320 * 10);
    EXPECT_GT(bright, covered / 4);
}

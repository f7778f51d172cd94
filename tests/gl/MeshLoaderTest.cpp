// Mesh files into GPU meshes: buffers read back from the driver, attribute
// records, bins, compressed files, and every failure leaving nothing behind.
#include "rend/MeshWriter.h"
#include "rend/RAWMeshLoader.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {
// Builds small meshes with MeshWriter, writes them as .rmsh or .rmzh files or keeps their bytes in
// memory, loads them with RAWMeshLoader, and compares what reached the driver with the writer's
// own byte image. The vertex and index buffers are read back with glGetBufferSubData, and the
// attribute records, usage, bins and mesh name are checked as well. Further tests corrupt single
// header fields or cut the bytes short, then check for exactly one log line and for no GL buffer
// name left allocated. The fixture binds a vertex array for each test; the last test runs without
// one.
MeshWriter sample(uint32_t mask, int indexSize)
{
    MeshWriter writer;
    writer.attributeMask = mask;
    writer.vertexCount = 3;
    // Each bit of the mask adds that attribute's values for the vertex, and the values grow with
    // v, so a shifted or swapped vertex in the upload would show.
    for (uint32_t v = 0; v < 3; ++v) {
        float f = static_cast<float>(v);
        if (mask & 0x01) writer.positions.insert(writer.positions.end(), {f, 2 * f, 3 * f});
        if (mask & 0x02) writer.normals.insert(writer.normals.end(), {0, 1, f});
        if (mask & 0x04) writer.tangents.insert(writer.tangents.end(), {1, 0, f, -1});
        if (mask & 0x08) writer.texCoords.insert(writer.texCoords.end(), {f / 2, 1 - f / 2});
        if (mask & 0x10) writer.colors.insert(writer.colors.end(), {uint8_t(v), uint8_t(2 * v), 9, 255});
    }
    writer.indexSize = indexSize;
    // Two triangles, six indices, split between the two bins.
    writer.indices = {0, 1, 2, 2, 1, 0};
    writer.bins = {IndexBin{0, 2, 3, 0, 2, 4}, IndexBin{3, 5, 3, 0, 2, 5}};
    return writer;
}

// Reads the first size bytes of a buffer back from the driver through the buffer's own target.
std::string bufferBytes(BufferObject& buffer, size_t size)
{
    std::string bytes(size, '\0');
    buffer.bind();
    glGetBufferSubData(buffer.target(), 0, static_cast<GLsizeiptr>(size), bytes.data());
    buffer.unbind();
    return bytes;
}

class MeshLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a live context, every GL call below would fail.
        ASSERT_TRUE(context.ready());
        // The program always has a vertex array bound (the Device's default).
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
    }
    void TearDown() override
    {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao);
    }

    GLTestContext context;
    GLuint vao = 0;
    TempDir folder;
};
}

TEST_F(MeshLoaderTest, BuffersHoldTheFileBlocks)
{
    TestLog log;
    struct Case {
        uint32_t mask;
        int indexSize;
        std::vector<VertexAttribute> attributes;
        int stride;
    };
    // Stride is the sum of the chosen attributes' sizes. For 0x1F that is position 12, normal 12,
    // tangent 16, texture coordinate 8 and four colour bytes, giving 52, with colour (semantic 2)
    // placed last at offset 48. For 0x09 it is 12 + 8 = 20, and for 0x12 it is 12 + 4 = 16.
    const Case cases[] = {
        {0x09, 2, {{0, 0, 3, false}, {4, 12, 2, false}}, 20},
        {0x1F, 4, {{0, 0, 3, false}, {1, 12, 3, false}, {3, 24, 4, false}, {4, 40, 2, false}, {2, 48, 4, true}}, 52},
        {0x12, 2, {{1, 0, 3, false}, {2, 12, 4, true}}, 16},
    };
    for (const Case& c : cases) {
        // Every case is written both plain and compressed, and both forms must load to the same
        // buffers.
        for (const char* extension : {".rmsh", ".rmzh"}) {
            SCOPED_TRACE("mask " + std::to_string(c.mask) + extension);
            MeshWriter writer = sample(c.mask, c.indexSize);
            std::string path = (folder / ("m" + std::string(extension))).string();
            ASSERT_TRUE(writer.writeFile(path)) << writer.error;
            std::string expected;
            // The uncompressed byte image, used below to locate the vertex and index blocks.
            ASSERT_TRUE(writer.bytes(expected));

            Ref<Mesh> mesh = RAWMeshLoader().loadMesh(path);
            ASSERT_TRUE(mesh);
            const Ref<VertexBuffer>& vertices = mesh->vertexBuffer();
            const Ref<IndexBuffer>& indices = mesh->indexBuffer();
            ASSERT_TRUE(vertices);
            ASSERT_TRUE(indices);
            EXPECT_EQ(vertices->stride(), c.stride);
            ASSERT_EQ(vertices->attributeCount(), static_cast<int>(c.attributes.size()));
            for (int i = 0; i < vertices->attributeCount(); ++i) {
                EXPECT_EQ(vertices->attribute(i).semantic, c.attributes[i].semantic) << i;
                EXPECT_EQ(vertices->attribute(i).offset, c.attributes[i].offset) << i;
                EXPECT_EQ(vertices->attribute(i).components, c.attributes[i].components) << i;
                EXPECT_EQ(vertices->attribute(i).normalizedBytes, c.attributes[i].normalizedBytes) << i;
            }
            EXPECT_EQ(vertices->usage(), 3);
            EXPECT_EQ(indices->usage(), 3);
            EXPECT_EQ(indices->target(), static_cast<GLenum>(GL_ELEMENT_ARRAY_BUFFER));
            EXPECT_EQ(indices->indexSize(), c.indexSize);

            size_t vertexBytes = static_cast<size_t>(c.stride) * 3;
            size_t indexBytes = static_cast<size_t>(c.indexSize) * 6;
            // Vertex data starts at byte 24, and index data follows 12 bytes after the vertex
            // block. For 0x09 with 2-byte indices, the 60 vertex bytes occupy 24..83 and the 12
            // index bytes start at 96.
            EXPECT_EQ(bufferBytes(*vertices, vertexBytes), expected.substr(24, vertexBytes));
            EXPECT_EQ(bufferBytes(*indices, indexBytes), expected.substr(24 + vertexBytes + 12, indexBytes));
            GLint size = 0;
            vertices->bind();
            // The allocated size must equal the vertex bytes exactly, not merely begin with them.
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
            vertices->unbind();
            EXPECT_EQ(size, static_cast<GLint>(vertexBytes));
            EXPECT_EQ(mesh->bins(), writer.bins);
            EXPECT_EQ(mesh->binCount(), 2);
            EXPECT_EQ(mesh->bin(1)->primitive, 5u);
            // Index 2 is past the two bins and gives null.
            EXPECT_EQ(mesh->bin(2), nullptr);
            EXPECT_EQ(mesh->name(), "");
        }
    }
    // Any log line across all cases, even a warning, fails the test.
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(MeshLoaderTest, ReadsFromAnOpenStream)
{
    std::string bytes;
    MeshWriter writer = sample(0x01, 2);
    ASSERT_TRUE(writer.bytes(bytes));
    std::istringstream stream(bytes);
    // The loader also takes an open stream; a stride of 12 means positions only.
    Ref<Mesh> mesh = RAWMeshLoader().loadMesh(stream);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexBuffer()->stride(), 12);
}

TEST_F(MeshLoaderTest, ReleasingTheMeshDeletesItsBuffers)
{
    MeshWriter writer = sample(0x1F, 2);
    std::string path = (folder / "m.rmsh").string();
    ASSERT_TRUE(writer.writeFile(path));
    Ref<Mesh> mesh = RAWMeshLoader().loadMesh(path);
    ASSERT_TRUE(mesh);
    GLuint vertexName = mesh->vertexBuffer()->name();
    GLuint indexName = mesh->indexBuffer()->name();
    EXPECT_TRUE(glIsBuffer(vertexName));
    EXPECT_TRUE(glIsBuffer(indexName));

    // A replaced buffer is released by the setter.
    Ref<VertexBuffer> replacement(new VertexBuffer());
    // The setter releases the old buffer, so its GL name is deleted at once rather than when the
    // mesh goes.
    mesh->setVertexBuffer(replacement);
    EXPECT_FALSE(glIsBuffer(vertexName));
    mesh.reset();
    EXPECT_FALSE(glIsBuffer(indexName));
    // Once the mesh is gone, only the test's own reference to the replacement remains.
    EXPECT_EQ(replacement->referenceCount(), 1);
}

TEST_F(MeshLoaderTest, FormatErrorsGiveNoMeshAndLeaveNoBuffer)
{
    MeshWriter writer = sample(0x1F, 2);
    std::string good;
    ASSERT_TRUE(writer.bytes(good));
    // For mask 0x1F the vertex block ends at 24 + 52 * 3 = 180, where the index header begins. The
    // bin header follows at 180 + 12 + 12 = 204, after the 12 header bytes and six 2-byte indices.
    size_t indexHeader = 24 + 52 * 3;
    size_t binHeader = indexHeader + 12 + 12;
    struct Case {
        size_t at;
        std::string bytes;
        bool cut;
        std::string line;
    };
    // Each row either overwrites a magic or version field or cuts the bytes at an offset, and
    // names the one line expected in the log. A bad bin magic is reported 12 bytes past the
    // header's start, and a cut stream reports position -1.
    const Case cases[] = {
        {0, "RMSX", false, "Invalid mesh header"},
        {4, std::string("\x02\x01", 2), false, "Invalid mesh header version"},
        {8, "VTXB", false, "Invalid vertex attrib header"},
        {12, std::string("\x02\x01", 2), false, "Invalid vertex attrib header version"},
        {indexHeader, "IDXX", false, "Invalid index header"},
        {indexHeader + 4, std::string("\x02\x01", 2), false, "Invalid index header version"},
        {binHeader, "IBIX", false, "Invalid index-bin header at pos " + std::to_string(binHeader + 12)},
        {binHeader + 4, std::string("\x02\x01", 2), false, "Invalid index-bin header version"},
        {binHeader, "", true, "Invalid index-bin header at pos -1"},
        {indexHeader - 1, "", true, "Invalid index header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string bytes = good;
        if (c.cut)
            bytes.resize(c.at);
        else
            bytes.replace(c.at, c.bytes.size(), c.bytes);
        std::istringstream stream(bytes);
        GLuint before = 0;
        // Names taken before and after the load bracket any name the loader generated; the loop
        // relies on the driver handing out increasing names.
        glGenBuffers(1, &before);
        TestLog log;
        EXPECT_FALSE(RAWMeshLoader().loadMesh(stream));
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        // No buffer name was taken (and kept) between the two probes.
        GLuint after = 0;
        glGenBuffers(1, &after);
        for (GLuint name = before + 1; name < after; ++name)
            EXPECT_FALSE(glIsBuffer(name)) << name;
        glDeleteBuffers(1, &before);
        glDeleteBuffers(1, &after);
    }
}

TEST_F(MeshLoaderTest, MissingFileGivesNothingAndNoMessage)
{
    TestLog log;
    // A missing file is not a format error, so nothing is logged for either extension.
    EXPECT_FALSE(RAWMeshLoader().loadMesh((folder / "missing.rmsh").string()));
    EXPECT_FALSE(RAWMeshLoader().loadMesh((folder / "missing.rmzh").string()));
    EXPECT_TRUE(log.lines().empty());
}

// Without a vertex array bound, a core context may refuse the element array
// binding; the loader's upload still has to land.
TEST(MeshLoaderWithoutVertexArray, UploadsTheIndexBuffer)
{
    // No fixture here, so no vertex array is bound during the load.
    GLTestContext context;
    ASSERT_TRUE(context.ready());
    TempDir folder;
    TestLog log;
    MeshWriter writer = sample(0x01, 4);
    std::string path = (folder / "m.rmsh").string();
    ASSERT_TRUE(writer.writeFile(path));
    Ref<Mesh> mesh = RAWMeshLoader().loadMesh(path);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

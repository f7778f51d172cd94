// Vertex arrays built from programs and mesh buffers, read back from the
// driver, and a mesh drawn through one with its byte colours.
#include "rend/MeshWriter.h"
#include "rend/RAWMeshLoader.h"
#include "rend/VertexArrayObject.h"

#include "GLTestContext.h"
#include "ProgramLinking.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {
// Shared fragment stage that writes the interpolated colour unchanged.
const char* FRAGMENT = "#version 420 core\n"
                       "in vec4 colour;\n"
                       "out vec4 result;\n"
                       "void main() { result = colour; }\n";

Ref<Program> linked(const std::string& vertex)
{
    return linkedProgram(vertex, FRAGMENT);
}

// Declares the given inputs and uses each, so none is optimised away.
Ref<Program> declaring(const std::vector<std::pair<std::string, std::string>>& inputs)
{
    std::string source = "#version 420 core\n";
    std::string sum = "vec4(0.0)";
    // Each input is declared and padded to vec4 in the sum: vec2 NAME becomes vec4(NAME, 0.0,
    // 0.0), vec3 becomes vec4(NAME, 0.0), vec4 stays vec4(NAME).
    for (const auto& [type, name] : inputs) {
        source += "in " + type + " " + name + ";\n";
        sum += " + vec4(" + name + (type == "vec2" ? ", 0.0, 0.0)" : type == "vec3" ? ", 0.0)" : ")");
    }
    // The sum feeds both outputs, so every declared input stays active after linking.
    source += "out vec4 colour;\nvoid main() { colour = " + sum + "; gl_Position = colour; }\n";
    return linked(source);
}

// Four corners of the whole viewport with every attribute; colour given per vertex.
MeshWriter screenQuad(uint8_t r, uint8_t g, uint8_t b, uint8_t a, int indexSize)
{
    MeshWriter writer;
    // Five bits set, matching the five arrays filled below and the attributeCount of 5 checked
    // later.
    writer.attributeMask = 0x1F;
    writer.vertexCount = 4;
    // Four corners at 3 floats each; normals 4 x 3, tangents 4 x 4 and texture coordinates 4 x 2
    // follow the same per-vertex counts.
    writer.positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    writer.normals = std::vector<float>(12, 0.5f);
    writer.tangents = std::vector<float>(16, 0.25f);
    writer.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int v = 0; v < 4; ++v)
        writer.colors.insert(writer.colors.end(), {r, g, b, a});
    writer.indexSize = indexSize;
    // Two triangles, 0-1-2 and 0-2-3, cover the quad.
    writer.indices = {0, 1, 2, 0, 2, 3};
    writer.bins = {IndexBin{0, 5, 6, 0, 3, 4}};
    return writer;
}

Ref<Mesh> loadQuad(int indexSize, uint8_t r = 255, uint8_t g = 128, uint8_t b = 0, uint8_t a = 255)
{
    std::string bytes;
    MeshWriter writer = screenQuad(r, g, b, a, indexSize);
    // A serialisation failure is only reported; loading still runs and callers assert on the mesh.
    EXPECT_TRUE(writer.bytes(bytes)) << writer.error;
    std::istringstream stream(bytes);
    // The loader reads back the bytes the writer produced; callers treat a null mesh as failure.
    return RAWMeshLoader().loadMesh(stream);
}

GLint attribute(GLuint location, GLenum what)
{
    GLint value = -1;
    glGetVertexAttribiv(location, what, &value);
    return value;
}

GLint integer(GLenum what)
{
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

class VertexArrayObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.ready());
        // Stands in for the Device's default vertex array.
        glGenVertexArrays(1, &defaultArray);
        glBindVertexArray(defaultArray);
    }
    void TearDown() override
    {
        // Unbound before deleting so no array of this test stays current.
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &defaultArray);
    }

    GLTestContext context;
    GLuint defaultArray = 0;
};
}

TEST_F(VertexArrayObjectTest, OnlyDeclaredAttributesAreBound)
{
    Ref<Mesh> mesh = loadQuad(2);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertexBuffer()->attributeCount(), 5);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> inputs;
    };
    const Case cases[] = {
        {"position only", {{"vec4", "POSITION"}}},
        {"position and colour", {{"vec4", "POSITION"}, {"vec4", "COLOR"}}},
        {"all five", {{"vec3", "POSITION"}, {"vec3", "NORMAL"}, {"vec4", "TANGENT"}, {"vec2", "TEXCOORD"},
                      {"vec4", "COLOR"}}},
        // Names that the buffer lacks, or that are not semantics, bind nothing.
        {"bones and others", {{"vec4", "BONE_WEIGHT"}, {"vec4", "position"}}},
    };
    TestLog log;
    // Every location up to the driver's limit is checked, so stray enables anywhere are caught.
    GLint maxAttributes = integer(GL_MAX_VERTEX_ATTRIBS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Program> program = declaring(c.inputs);
        Ref<VertexArrayObject> array =
            VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), mesh->vertexBuffer().get(), nullptr);
        ASSERT_TRUE(array);
        ASSERT_NE(array->name(), 0u);
        // The default array is bound again, untouched.
        EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(defaultArray));
        EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
        // The default array must have no enabled attributes; any enable made while building went
        // to the new array.
        for (GLint location = 0; location < maxAttributes; ++location)
            EXPECT_EQ(attribute(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE);

        array->bind();
        std::map<GLint, bool> expected;
        // Only program inputs named like one of the five semantics are expected on; BONE_WEIGHT
        // and lowercase position stay off.
        for (const auto& [name, info] : program->attributes())
            if (VertexBuffer::semanticName(VertexBuffer::POSITION) == name || name == "NORMAL" || name == "COLOR" ||
                name == "TANGENT" || name == "TEXCOORD")
                expected[info.location] = true;
        int enabled = 0;
        for (GLint location = 0; location < maxAttributes; ++location) {
            bool on = attribute(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED) == GL_TRUE;
            EXPECT_EQ(on, expected.count(location) > 0) << "location " << location;
            enabled += on ? 1 : 0;
        }
        // Equal counts mean no location was enabled beyond the expected ones.
        EXPECT_EQ(enabled, static_cast<int>(expected.size()));
        array->unbind();
        // unbind leaves binding 0, so the default array is bound again for the next case.
        glBindVertexArray(defaultArray);
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(VertexArrayObjectTest, PointersFollowTheRecordsAndColourIsNormalisedBytes)
{
    Ref<Mesh> mesh = loadQuad(4);
    ASSERT_TRUE(mesh);
    Ref<Program> program = declaring(
        {{"vec3", "POSITION"}, {"vec3", "NORMAL"}, {"vec4", "TANGENT"}, {"vec2", "TEXCOORD"}, {"vec4", "COLOR"}});
    TestLog log;
    Ref<VertexArrayObject> array = VertexArrayObjectBuilder::buildVertexArrayObject(
        program.get(), mesh->vertexBuffer().get(), mesh->indexBuffer().get());
    ASSERT_TRUE(array);
    array->bind();
    struct Expected {
        const char* name;
        GLint size;
        GLenum type;
        GLint normalized;
        uintptr_t offset;
    };
    // Interleaved records: 12 bytes of position, 12 of normal, 16 of tangent, 8 of texture
    // coordinates and 4 colour bytes give offsets 0, 12, 24, 40, 48 and a stride of 52.
    const Expected expected[] = {
        {"POSITION", 3, GL_FLOAT, GL_FALSE, 0},  {"NORMAL", 3, GL_FLOAT, GL_FALSE, 12},
        {"TANGENT", 4, GL_FLOAT, GL_FALSE, 24},  {"TEXCOORD", 2, GL_FLOAT, GL_FALSE, 40},
        {"COLOR", 4, GL_UNSIGNED_BYTE, GL_TRUE, 48},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        auto found = program->attributes().find(e.name);
        ASSERT_NE(found, program->attributes().end());
        GLuint location = static_cast<GLuint>(found->second.location);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_SIZE), e.size);
        EXPECT_EQ(static_cast<GLenum>(attribute(location, GL_VERTEX_ATTRIB_ARRAY_TYPE)), e.type);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), e.normalized);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 52);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                  static_cast<GLint>(mesh->vertexBuffer()->name()));
        void* pointer = nullptr;
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), e.offset);
    }
    // The element array binding belongs to the vertex array, so it shows the mesh's index buffer
    // only while the array is bound.
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(mesh->indexBuffer()->name()));
    array->unbind();
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(VertexArrayObjectTest, IndexSizeComesFromTheIndexBuffer)
{
    Ref<Program> program = declaring({{"vec4", "POSITION"}});
    struct Case {
        int bufferSize;
        bool withIndices;
        int expected;
    };
    // With an index buffer its index size is used (4 or 2); with none, or with a size of 3, the
    // array reports 2.
    const Case cases[] = {{4, true, 4}, {2, true, 2}, {4, false, 2}, {3, true, 2}};
    Ref<Mesh> mesh = loadQuad(4);
    ASSERT_TRUE(mesh);
    for (const Case& c : cases) {
        SCOPED_TRACE("index size " + std::to_string(c.bufferSize) + (c.withIndices ? "" : " unused"));
        // A fresh, empty index buffer per case; only its name and size matter here.
        Ref<IndexBuffer> indices(new IndexBuffer(c.bufferSize));
        indices->create();
        Ref<VertexArrayObject> array = VertexArrayObjectBuilder::buildVertexArrayObject(
            program.get(), mesh->vertexBuffer().get(), c.withIndices ? indices.get() : nullptr);
        ASSERT_TRUE(array);
        EXPECT_EQ(array->indexSize(), c.expected);
        array->bind();
        EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), c.withIndices ? static_cast<GLint>(indices->name()) : 0);
        array->unbind();
    }
    // A null program or a null vertex buffer yields no array.
    EXPECT_FALSE(VertexArrayObjectBuilder::buildVertexArrayObject(nullptr, mesh->vertexBuffer().get()));
    EXPECT_FALSE(VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), nullptr));
}

TEST_F(VertexArrayObjectTest, LastReleaseDeletesTheArray)
{
    Ref<VertexArrayObject> array(new VertexArrayObject());
    // Before create the index size is already 2.
    EXPECT_EQ(array->indexSize(), 2);
    ASSERT_TRUE(array->create());
    GLuint name = array->name();
    // A second create fails and keeps the existing name.
    EXPECT_FALSE(array->create());
    EXPECT_EQ(array->name(), name);
    array->bind();
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(name));
    array->unbind();
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_TRUE(glIsVertexArray(name));
    // Dropping the last Ref must delete the GL name.
    array.reset();
    EXPECT_FALSE(glIsVertexArray(name));
}

// A shader that declares vec4 COLOR reads the file's four colour bytes as
// r, g, b, a in [0, 1]; drawn with each index size.
TEST_F(VertexArrayObjectTest, MeshDrawsWithItsByteColours)
{
    Ref<Program> program = linked("#version 420 core\n"
                                  "in vec3 POSITION;\n"
                                  "in vec4 COLOR;\n"
                                  "out vec4 colour;\n"
                                  "void main() { colour = COLOR; gl_Position = vec4(POSITION, 1.0); }\n");
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // An 8x8 RGBA8 target, read back at one pixel inside the quad.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 8);
    // Culling is off so the quad draws whatever its winding.
    glDisable(GL_CULL_FACE);

    TestLog log;
    struct Case {
        int indexSize;
        uint8_t colour[4];
    };
    // Both index sizes are drawn; 128 and 64 only survive byte normalisation to within 1 in the
    // read-back.
    const Case cases[] = {{2, {255, 128, 0, 255}}, {4, {10, 200, 64, 128}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexSize);
        Ref<Mesh> mesh = loadQuad(c.indexSize, c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        ASSERT_TRUE(mesh);
        Ref<VertexArrayObject> array = VertexArrayObjectBuilder::buildVertexArrayObject(
            program.get(), mesh->vertexBuffer().get(), mesh->indexBuffer().get());
        ASSERT_TRUE(array);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        program->bind();
        array->bind();
        const IndexBin* bin = mesh->bin(0);
        // The GL index type follows the size the array took from its index buffer: 4 bytes is
        // unsigned int, otherwise unsigned short.
        GLenum type = array->indexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        // The byte offset into the element buffer is firstIndex times the index size, for example
        // index 3 at 4 bytes starts at byte 12.
        glDrawRangeElements(GL_TRIANGLES, bin->lowestVertex, bin->highestVertex, static_cast<GLsizei>(bin->indexCount),
                            type, reinterpret_cast<const void*>(uintptr_t(bin->firstIndex) * array->indexSize()));
        array->unbind();
        program->unbind();
        uint8_t pixel[4] = {1, 1, 1, 1};
        // Pixel (4, 4) lies inside the full-viewport quad.
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(pixel[k], c.colour[k], 1) << "channel " << k;
        // Rebinds the default array after unbind left binding 0.
        glBindVertexArray(defaultArray);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(log.lines().empty()) << log.text();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

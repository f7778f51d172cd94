// Buffer objects against the real driver: targets, usages, data read back,
// mapping, deletion, and the attribute records of vertex buffers.
#include "rend/BufferObject.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Each test gets its own GL context, checked in SetUp, and a bound vertex array that TearDown
// unbinds and deletes.
class BufferObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.ready());
        // A core context keeps the element array binding in a vertex array.
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
    }
    void TearDown() override
    {
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vao);
    }

    // The value starts at -1, so a query that writes nothing cannot look like binding 0.
    GLint binding(GLenum query)
    {
        GLint value = -1;
        glGetIntegerv(query, &value);
        return value;
    }

    GLTestContext context;
    GLuint vao = 0;
};

// The vector is filled with 0xEE, so any byte the driver does not write stands out. The target is
// bound only for the read and left at 0 afterwards.
std::vector<uint8_t> readBack(GLenum target, GLuint name, size_t size)
{
    std::vector<uint8_t> bytes(size, 0xEE);
    glBindBuffer(target, name);
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(size), bytes.data());
    glBindBuffer(target, 0);
    return bytes;
}
}

// The test covers each buffer kind 0 to 7 and each usage index 0 to 8. Kind maps to the GL target
// and usage index to the GL usage in table order. A new buffer reports usage 3 and access 3 before
// any data is given.
TEST_F(BufferObjectTest, EveryTargetAndUsageReachesGL)
{
    TestLog log;
    const struct {
        int kind;
        GLenum target;
        GLenum bindingQuery;
    } targets[] = {
        {0, GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING},
        {1, GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING},
        {2, GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING},
        {3, GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING},
        {4, GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING},
        {5, GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING},
        {6, GL_TEXTURE_BUFFER, GL_TEXTURE_BUFFER},
        {7, GL_DRAW_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER_BINDING},
    };
    const GLenum usages[] = {GL_STREAM_DRAW,  GL_STREAM_READ,  GL_STREAM_COPY,   GL_STATIC_DRAW,  GL_STATIC_READ,
                             GL_STATIC_COPY,  GL_DYNAMIC_DRAW, GL_DYNAMIC_READ,  GL_DYNAMIC_COPY};
    for (const auto& t : targets) {
        SCOPED_TRACE("target kind " + std::to_string(t.kind));
        Ref<BufferObject> buffer(new BufferObject(t.kind));
        EXPECT_EQ(buffer->target(), t.target);
        EXPECT_EQ(buffer->usage(), 3);
        EXPECT_EQ(buffer->access(), 3);
        ASSERT_TRUE(buffer->create());
        ASSERT_NE(buffer->name(), 0u);
        EXPECT_TRUE(buffer->bind());
        EXPECT_EQ(binding(t.bindingQuery), static_cast<GLint>(buffer->name()));
        for (int usage = 0; usage < 9; ++usage) {
            const uint32_t data[4] = {1u, 2u, 3u, static_cast<uint32_t>(usage)};
            // The buffer stays bound across these calls because glGetBufferParameteriv reads from
            // whatever is bound to the target.
            EXPECT_TRUE(buffer->bufferData(usage, sizeof data, data));
            EXPECT_EQ(buffer->usage(), usage);
            GLint stored = 0;
            glGetBufferParameteriv(t.target, GL_BUFFER_USAGE, &stored);
            EXPECT_EQ(static_cast<GLenum>(stored), usages[usage]);
        }
        buffer->unbind();
        EXPECT_EQ(binding(t.bindingQuery), 0);
    }
    // An empty log means no GL error check reported anything for any target or usage.
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// A second create() fails and keeps the first name, so no second GL object is made.
TEST_F(BufferObjectTest, CreateTwiceKeepsTheFirstName)
{
    Ref<BufferObject> buffer(new BufferObject(0));
    ASSERT_TRUE(buffer->create());
    GLuint first = buffer->name();
    EXPECT_FALSE(buffer->create());
    EXPECT_EQ(buffer->name(), first);
}

// The test writes 1000 bytes whose values wrap: byte 40 holds 280 mod 256 = 24. Mapping then
// overwrites them with 255 - i, and both versions must read back exactly.
TEST_F(BufferObjectTest, DataReadsBackAndMappedWritesLand)
{
    TestLog log;
    Ref<VertexBuffer> buffer(new VertexBuffer());
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    buffer->create();
    buffer->bind();
    buffer->bufferData(0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    buffer->unbind();
    EXPECT_EQ(readBack(GL_ARRAY_BUFFER, buffer->name(), bytes.size()), bytes);

    buffer->bind();
    // map(1) records access 1. The buffer must be bound, because mapping works on the bound
    // target.
    auto* mapped = static_cast<uint8_t*>(buffer->map(1));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(buffer->access(), 1);
    for (size_t i = 0; i < bytes.size(); ++i)
        mapped[i] = bytes[i] = static_cast<uint8_t>(255 - i);
    EXPECT_TRUE(buffer->unmap());
    buffer->unbind();
    EXPECT_EQ(readBack(GL_ARRAY_BUFFER, buffer->name(), bytes.size()), bytes);

    // An index buffer holds its bytes the same way, with its own target.
    Ref<IndexBuffer> indices(new IndexBuffer(4));
    const uint32_t values[] = {7, 70000, 0xFFFFFFFE};
    indices->create();
    indices->bind();
    indices->bufferData(3, sizeof values, values);
    indices->unbind();
    EXPECT_EQ(indices->indexSize(), 4);
    EXPECT_EQ(indices->indexType(), static_cast<GLenum>(GL_UNSIGNED_INT));
    std::vector<uint8_t> stored = readBack(GL_ELEMENT_ARRAY_BUFFER, indices->name(), sizeof values);
    EXPECT_EQ(0, std::memcmp(stored.data(), values, sizeof values));
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// The GL buffer outlives the first Ref while a copy holds it, and is deleted when the last Ref
// goes at the end of the block.
TEST_F(BufferObjectTest, LastReleaseDeletesTheBuffer)
{
    GLuint name = 0;
    {
        Ref<BufferObject> buffer(new BufferObject(0));
        buffer->create();
        buffer->bind();
        buffer->unbind();
        name = buffer->name();
        Ref<BufferObject> second = buffer;
        buffer.reset();
        EXPECT_TRUE(glIsBuffer(name));
    }
    EXPECT_FALSE(glIsBuffer(name));

    Ref<BufferObject> destroyed(new BufferObject(0));
    destroyed->create();
    destroyed->bind();
    GLuint other = destroyed->name();
    // destroy() deletes the buffer at once, even while the Ref is alive, and sets the name to 0.
    destroyed->destroy();
    EXPECT_EQ(destroyed->name(), 0u);
    EXPECT_FALSE(glIsBuffer(other));
    // A destroyed buffer can be created again.
    EXPECT_TRUE(destroyed->create());
}

// Usage 9 and -1 are outside the usage table and are refused, leaving usage at 3. map(3) is
// refused the same way and leaves access at 3. None of these refusals writes to the log.
TEST_F(BufferObjectTest, ValuesOutsideTheTablesAreRefusedOrReported)
{
    TestLog log;
    Ref<BufferObject> buffer(new BufferObject(0));
    buffer->create();
    buffer->bind();
    EXPECT_FALSE(buffer->bufferData(9, 4, nullptr));
    EXPECT_FALSE(buffer->bufferData(-1, 4, nullptr));
    EXPECT_EQ(buffer->usage(), 3);
    EXPECT_EQ(buffer->map(3), nullptr);
    EXPECT_EQ(buffer->access(), 3);
    buffer->unbind();
    EXPECT_TRUE(log.lines().empty()) << log.text();

    // An unknown target reaches GL as OUTSIDE_TABLE; the error check names the call.
    Ref<BufferObject> unknown(new BufferObject(8));
    EXPECT_EQ(unknown->target(), OUTSIDE_TABLE);
    unknown->bind();
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("src/rend/BufferObject BufferObject::bind  +", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" : GL_INVALID_ENUM"), std::string::npos) << lines[0];
}

// Trace with stride 20: offsets 0, 12 and 20 are accepted (3 records); 21 and -1 are refused; 4,
// 8, 16 and a repeated 0 bring the count to 7; the last 0 is refused because the limit of seven is
// reached. A repeated offset is not a reason to refuse.
TEST(VertexBuffer, AddAttributeRules)
{
    VertexBuffer buffer;
    buffer.setStride(20);
    EXPECT_EQ(buffer.targetKind(), 0);
    struct Step {
        int offset;
        bool accepted;
    };
    // Offsets: equal to the stride is accepted, beyond it or negative refused,
    // and an eighth record is refused whatever its offset.
    const Step steps[] = {{0, true}, {12, true}, {20, true}, {21, false}, {-1, false},
                          {4, true}, {8, true},  {16, true}, {0, true},   {0, false}};
    int expectedCount = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("offset " + std::to_string(step.offset) + " after " + std::to_string(expectedCount));
        EXPECT_EQ(buffer.addAttribute(VertexBuffer::TEXCOORD, step.offset, 2), step.accepted);
        expectedCount += step.accepted ? 1 : 0;
        EXPECT_EQ(buffer.attributeCount(), expectedCount);
    }
    EXPECT_EQ(buffer.attributeCount(), 7);
    // Records keep their order of acceptance, so index 2 is the one at offset 20.
    EXPECT_EQ(buffer.attribute(2).offset, 20);
    EXPECT_EQ(buffer.attribute(2).components, 2);
    EXPECT_EQ(buffer.attribute(2).semantic, VertexBuffer::TEXCOORD);

    // Before the stride is set, only offset 0 fits.
    VertexBuffer unset;
    EXPECT_TRUE(unset.addAttribute(0, 0, 3));
    EXPECT_FALSE(unset.addAttribute(1, 12, 3));
}

// Semantics 0 to 7 have names, and 8 or -1 give null. pointerFormat takes the component count from
// its second argument: the normal record holds 3 but gets 4.
TEST(VertexBuffer, SemanticNamesAndPointerFormats)
{
    const char* names[] = {"POSITION", "NORMAL", "COLOR", "TANGENT", "TEXCOORD", "BONE_INDEX", "BONE_WEIGHT", "UNKNOWN"};
    for (int s = 0; s < 8; ++s)
        EXPECT_STREQ(VertexBuffer::semanticName(s), names[s]);
    EXPECT_EQ(VertexBuffer::semanticName(8), nullptr);
    EXPECT_EQ(VertexBuffer::semanticName(-1), nullptr);

    VertexAttribute floats{VertexBuffer::NORMAL, 12, 3, false};
    VertexAttributePointer p = VertexBuffer::pointerFormat(floats, 4, GL_FLOAT);
    EXPECT_EQ(p.components, 4);
    EXPECT_EQ(p.type, static_cast<GLenum>(GL_FLOAT));
    EXPECT_EQ(p.normalized, GL_FALSE);
    // With its last field true, the record becomes GL_UNSIGNED_BYTE, normalised, even though
    // GL_FLOAT was passed.
    VertexAttribute bytes{VertexBuffer::COLOR, 48, 4, true};
    p = VertexBuffer::pointerFormat(bytes, 4, GL_FLOAT);
    EXPECT_EQ(p.components, 4);
    EXPECT_EQ(p.type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(p.normalized, GL_TRUE);
}

// The particle system against the real driver: the stream buffer and its
// layout after create, and the particles in array order after upload.
#include "effects/ParticleSystem.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Creates a ParticleSystem against a live GL context and checks its vertex buffer through raw GL
// queries. create must give 1024 particles in a single stream-draw buffer of 48 bytes each, laid
// out as four 3-float attributes at offsets 0, 12, 24 and 36. upload must copy every particle's
// twelve floats into that same buffer in array order. bufferParameter and readBack bind the buffer
// to GL_ARRAY_BUFFER and unbind it afterwards, so each query leaves binding 0.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(context.ready()); }

    GLint bufferParameter(const VertexBuffer& buffer, GLenum parameter)
    {
        GLint value = -1;
        glBindBuffer(GL_ARRAY_BUFFER, buffer.name());
        glGetBufferParameteriv(GL_ARRAY_BUFFER, parameter, &value);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return value;
    }

    std::vector<float> readBack(const VertexBuffer& buffer, size_t floats)
    {
        // Filled with -7, a value pattern never produces, so floats the driver did not write stand
        // out.
        std::vector<float> values(floats, -7.0f);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.name());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)), values.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return values;
    }

    GLTestContext context;
};

// Particle i's twelve floats, all distinct across the system.
float pattern(int particle, int component, float salt)
{
    // Each float's value is its index in the whole buffer plus the salt: particle 2, component 5
    // with salt 0.25 gives 29.25.
    return static_cast<float>(particle * 12 + component) + salt;
}
}

TEST_F(ParticleSystemTest, CreateAllocatesOneStreamBufferWithTheParticleLayout)
{
    Ref<ParticleSystem> particles(new ParticleSystem());
    EXPECT_EQ(particles->count(), 0);
    ASSERT_TRUE(particles->create());
    EXPECT_EQ(particles->count(), 1024);
    const VertexBuffer& buffer = *particles->vertexBuffer();
    ASSERT_NE(buffer.name(), 0u);
    // 49152 = 1024 particles × 48 bytes.
    EXPECT_EQ(bufferParameter(buffer, GL_BUFFER_SIZE), 49152);
    EXPECT_EQ(bufferParameter(buffer, GL_BUFFER_USAGE), GL_STREAM_DRAW);
    EXPECT_EQ(buffer.stride(), 48);
    ASSERT_EQ(buffer.attributeCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer.attribute(i).semantic, i);
        EXPECT_EQ(buffer.attribute(i).offset, 12 * i);
        EXPECT_EQ(buffer.attribute(i).components, 3);
    }
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    // create must leave no array buffer bound.
    EXPECT_EQ(bound, 0);
}

TEST_F(ParticleSystemTest, UploadWritesEveryParticleInArrayOrderIntoTheSameBuffer)
{
    TestLog log;
    Ref<ParticleSystem> particles(new ParticleSystem());
    ASSERT_TRUE(particles->create());
    const GLuint name = particles->vertexBuffer()->name();

    // Two rounds with different salts, so the second upload must overwrite every float of the
    // first.
    for (float salt : {0.25f, 0.5f}) {
        SCOPED_TRACE(salt);
        for (int i = 0; i < particles->count(); ++i) {
            Particle& p = particles->particle(i);
            p.position = {pattern(i, 0, salt), pattern(i, 1, salt), pattern(i, 2, salt)};
            p.velocity = {pattern(i, 3, salt), pattern(i, 4, salt), pattern(i, 5, salt)};
            p.extraA = {pattern(i, 6, salt), pattern(i, 7, salt), pattern(i, 8, salt)};
            p.extraB = {pattern(i, 9, salt), pattern(i, 10, salt), pattern(i, 11, salt)};
        }
        ASSERT_TRUE(particles->upload());
        // Never reallocated: the same GL buffer, the same size.
        EXPECT_EQ(particles->vertexBuffer()->name(), name);
        EXPECT_EQ(bufferParameter(*particles->vertexBuffer(), GL_BUFFER_SIZE), 49152);

        const std::vector<float> stored = readBack(*particles->vertexBuffer(), 1024 * 12);
        for (int i = 0; i < 1024; ++i)
            for (int k = 0; k < 12; ++k)
                ASSERT_EQ(stored[static_cast<size_t>(i * 12 + k)], pattern(i, k, salt))
                    << "particle " << i << " byte " << 48 * i + 4 * k;
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(ParticleSystemTest, CreatingAgainStartsOverAndUploadBeforeCreateDoesNothing)
{
    Ref<ParticleSystem> particles(new ParticleSystem());
    // Before create there is no buffer, so upload reports failure.
    EXPECT_FALSE(particles->upload());

    ASSERT_TRUE(particles->create());
    particles->particle(5).position = {1, 2, 3};
    // A second create resets every particle, dropping the position set just above.
    ASSERT_TRUE(particles->create());
    EXPECT_EQ(particles->count(), 1024);
    EXPECT_EQ(particles->particle(5).position, Vector3(0, 0, 0));
    ASSERT_TRUE(particles->upload());
    const std::vector<float> stored = readBack(*particles->vertexBuffer(), 1024 * 12);
    // The reset particles upload as all zeros.
    EXPECT_EQ(stored, std::vector<float>(1024 * 12, 0.0f));
}

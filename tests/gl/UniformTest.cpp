// Uniform states read live application memory at every apply; the builder
// accepts only uniforms the program has at a location of their own.
#include "rend/UniformsBuilder.h"

#include "GLTestContext.h"
#include "ProgramLinking.h"
#include "TestLog.h"

#include <gtest/gtest.h>

namespace {

Ref<Program> uniformProgram()
{
    // Arrays are read at index 3 and the block member is read too, so all stay active; the last
    // argument is the program name that AnApplyErrorNamesTheProgram expects in the log.
    return linkedProgram("#version 420 core\nin vec4 POSITION;\n"
                         "void main() { gl_Position = POSITION; }\n",
                         "#version 420 core\n"
                         "uniform float strength; uniform vec3 corners[4]; uniform vec4 colours[4];\n"
                         "layout(std140) uniform Block { vec4 inBlock; };\n"
                         "out vec4 c;\n"
                         "void main() { c = vec4(strength) + vec4(corners[3], 1.0) + colours[3]\n"
                         "  + inBlock; }\n",
                         "uniforms");
}

std::vector<float> readUniform(const Ref<Program>& p, const std::string& name, int count)
{
    // Sixteen floats hold the largest value read here; the -1 fill shows components GL did not
    // write, then the vector is trimmed to count.
    std::vector<float> values(16, -1.0f);
    glGetUniformfv(p->handle(), glGetUniformLocation(p->handle(), name.c_str()), values.data());
    values.resize(static_cast<size_t>(count));
    return values;
}

class UniformTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ctx.ready()); }
    GLTestContext ctx;
    TestLog log;
};

} // namespace

TEST_F(UniformTest, StatesReadTheirValuesAtEveryApply)
{
    Ref<Program> p = uniformProgram();
    float strength = 1.0f;
    float corners[12];
    float colours[16];
    // colours hold 0..15 and corners 100..111, so element 3 is 109..111 for corners and 12..15 for
    // colours.
    for (int i = 0; i < 16; ++i) {
        colours[i] = static_cast<float>(i);
        if (i < 12)
            corners[i] = static_cast<float>(100 + i);
    }
    UniformsBuilder builder(p);
    builder.begin();
    EXPECT_TRUE(builder.addFloat("strength", &strength));
    EXPECT_TRUE(builder.addVector3f("corners", corners));
    EXPECT_TRUE(builder.addVector4f("colours", colours));
    Ref<Uniforms> uniforms = builder.uniforms();
    // One state per successful add.
    ASSERT_EQ(uniforms->uniformStates().size(), 3u);
    EXPECT_EQ(uniforms->program(), p);

    p->bind();
    uniforms->apply();
    EXPECT_EQ(readUniform(p, "strength", 1), std::vector<float>{1.0f});
    // Four vec3 and four vec4: the last element arrives too.
    EXPECT_EQ(readUniform(p, "corners[3]", 3), (std::vector<float>{109, 110, 111}));
    EXPECT_EQ(readUniform(p, "colours[3]", 4), (std::vector<float>{12, 13, 14, 15}));

    // Only the application's variables change; the next apply sends the new values because the
    // states read the memory they were given.
    strength = 2.5f;
    colours[15] = -7.0f;
    uniforms->apply();
    EXPECT_EQ(readUniform(p, "strength", 1), std::vector<float>{2.5f});
    EXPECT_EQ(readUniform(p, "colours[3]", 4), (std::vector<float>{12, 13, 14, -7}));
    p->unbind();
    EXPECT_EQ(log.text(), "");
}

TEST_F(UniformTest, StatesApplyInInsertionOrder)
{
    Ref<Program> p = uniformProgram();
    float first = 1.0f, second = 2.0f;
    UniformsBuilder builder(p);
    builder.begin();
    builder.addFloat("strength", &first);
    // Both adds succeed with the same name; the later state applies last and wins, giving 2.0.
    builder.addFloat("strength", &second);
    p->bind();
    builder.uniforms()->apply();
    EXPECT_EQ(readUniform(p, "strength", 1), std::vector<float>{2.0f});
    p->unbind();
}

TEST_F(UniformTest, BuilderRefusesUnknownAndBlockUniforms)
{
    Ref<Program> p = uniformProgram();
    float value = 0.0f;
    UniformsBuilder builder(p);
    // Nothing to add to before begin.
    EXPECT_FALSE(builder.addFloat("strength", &value));
    builder.begin();
    // Names match exactly: wrong case fails, an array element name fails, and a block member has
    // no location of its own.
    EXPECT_FALSE(builder.addFloat("Strength", &value));
    EXPECT_FALSE(builder.addVector3f("corners[0]", &value));
    EXPECT_FALSE(builder.addVector4f("inBlock", &value));
    // After begin the set exists even when every add failed.
    EXPECT_TRUE(builder.uniforms()->uniformStates().empty());

    // begin starts a fresh set each time.
    builder.addFloat("strength", &value);
    Ref<Uniforms> first = builder.uniforms();
    builder.begin();
    // begin hands out a new set and leaves the earlier one, with its one state, as it was.
    EXPECT_NE(builder.uniforms(), first);
    EXPECT_TRUE(builder.uniforms()->uniformStates().empty());
    EXPECT_EQ(first->uniformStates().size(), 1u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(UniformTest, AnApplyErrorNamesTheProgram)
{
    Ref<Program> p = uniformProgram();
    float value = 1.0f;
    UniformsBuilder builder(p);
    builder.begin();
    builder.addFloat("strength", &value);
    // No program current: GL refuses the upload and the check says whose it was.
    builder.uniforms()->apply();
    // Expected as two lines: the error with its source location, then the program name.
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << log.text();
    EXPECT_EQ(lines[0].rfind("src/rend/UniformState FloatUniformState::apply  +", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "uniforms");
}

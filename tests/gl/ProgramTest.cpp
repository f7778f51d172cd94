// Programs against the real driver: stage combinations, the maps read back
// after linking, sampler units and objects, and the uniform setters.
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/Texture2D.h"

#include "GLTestContext.h"
#include "ProgramLinking.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

const char* const VERTEX = "#version 420 core\n"
                           "in vec4 POSITION;\n"
                           "void main() { gl_Position = POSITION; }\n";
const char* const FRAGMENT = "#version 420 core\n"
                             "out vec4 colour;\n"
                             "void main() { colour = vec4(1.0); }\n";

// Wraps the source in a new Shader without compiling it; the constructor takes name, source and
// stage in that order. The tests later call compile() either on the Shader or on a Program that
// holds it.
Ref<Shader> shader(int stage, const std::string& source, const std::string& name = "test shader")
{
    return Ref<Shader>(new Shader(name, source, stage));
}

// Creates a Program and attaches one new shader for each (stage, source) pair, in list order.
// Nothing is compiled or linked here, so callers must call compile(). An empty list gives a
// Program with no stages, which the "no shader at all" case depends on.
Ref<Program> program(std::initializer_list<std::pair<int, std::string>> stages, const std::string& name = "test")
{
    Ref<Program> result(new Program(name));
    for (const auto& [stage, source] : stages)
        result->setShader(stage, shader(stage, source));
    return result;
}

// Forwards to linkedProgram. Tests use it when they only need a linked program to inspect, and use
// program() plus compile() when compiling is what the test checks.
Ref<Program> linked(const std::string& vertex, const std::string& fragment)
{
    return linkedProgram(vertex, fragment);
}

// Starts at -1, so a query that writes nothing fails the comparison instead of passing as 0
// attached shaders.
GLint attachedShaders(GLuint name)
{
    GLint count = -1;
    glGetProgramiv(name, GL_ATTACHED_SHADERS, &count);
    return count;
}

// Each test first asserts that the GL context is ready, so no test body makes GL calls without
// one. The fixture's TestLog covers the whole test. Cases that must see only their own messages
// open a TestLog in an inner scope and read that one.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ctx.ready()); }
    GLTestContext ctx;
    TestLog log;
};

} // namespace

TEST_F(ProgramTest, StageCombinations)
{
    const char* tessControl = "#version 420 core\n"
                              "layout(vertices = 3) out;\n"
                              "void main() {\n"
                              "  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                              "  gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0;\n"
                              "  gl_TessLevelInner[0] = 1.0; }\n";
    const char* tessEvaluation = "#version 420 core\n"
                                 "layout(triangles) in;\n"
                                 "void main() { gl_Position = gl_in[0].gl_Position * gl_TessCoord.x\n"
                                 "  + gl_in[1].gl_Position * gl_TessCoord.y + gl_in[2].gl_Position * gl_TessCoord.z; }\n";
    const char* geometry = "#version 420 core\n"
                           "layout(points) in; layout(points, max_vertices = 1) out;\n"
                           "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
    const char* compute = "#version 420 core\n"
                          "#extension GL_ARB_compute_shader : require\n"
                          "layout(local_size_x = 4) in;\n"
                          "void main() {}\n";
    // Each row says whether compile() should succeed. On success it gives how many shaders GL must
    // report attached. On failure it gives the exact text of the second log line. The
    // fragment-only row and the empty row expect the same message.
    const struct {
        const char* what;
        std::initializer_list<std::pair<int, std::string>> stages;
        bool ok;
        GLint attached;
        const char* message;
    } cases[] = {
        {"vertex and fragment", {{StageVertex, VERTEX}, {StageFragment, FRAGMENT}}, true, 2, nullptr},
        {"vertex, geometry, fragment",
         {{StageVertex, VERTEX}, {StageGeometry, geometry}, {StageFragment, FRAGMENT}},
         true,
         3,
         nullptr},
        {"tessellation",
         {{StageVertex, VERTEX},
          {StageTessControl, tessControl},
          {StageTessEvaluation, tessEvaluation},
          {StageFragment, FRAGMENT}},
         true,
         4,
         nullptr},
        {"compute", {{StageCompute, compute}}, true, 1, nullptr},
        {"fragment only",
         {{StageFragment, FRAGMENT}},
         false,
         0,
         "You need to supply either a compute shader or tesselation control and eval shaders"},
        {"no shader at all",
         {},
         false,
         0,
         "You need to supply either a compute shader or tesselation control and eval shaders"},
        {"control without evaluation",
         {{StageVertex, VERTEX}, {StageTessControl, tessControl}, {StageFragment, FRAGMENT}},
         false,
         0,
         "You need to supply a tesselation evaluation shader"},
    };
    // A new TestLog for each case keeps one case's messages out of the next case's assertions.
    for (const auto& c : cases) {
        TestLog caseLog;
        Ref<Program> p = program(c.stages);
        EXPECT_EQ(p->compile(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_TRUE(glIsProgram(p->handle())) << c.what;
            EXPECT_EQ(attachedShaders(p->handle()), c.attached) << c.what;
            EXPECT_EQ(caseLog.text(), "") << c.what;
        } else {
            // A failed compile leaves the handle at 0 rather than keeping a partly built GL
            // program.
            EXPECT_EQ(p->handle(), 0u);
            const std::vector<std::string> lines = caseLog.lines();
            // Validation failures are two lines: a header that starts with the source path and the
            // function, then the message on a tab-indented line. rfind(..., 0) == 0 is a prefix
            // test.
            ASSERT_EQ(lines.size(), 2u) << c.what << caseLog.text();
            EXPECT_EQ(lines[0].rfind("src/rend/Program : Program::compile +", 0), 0u) << lines[0];
            EXPECT_EQ(lines[1], std::string("\t") + c.message);
        }
    }
}

TEST_F(ProgramTest, CompileAndLinkErrorsGoToTheLog)
{
    {
        TestLog caseLog;
        // The undeclared identifier makes the driver reject this stage at compile time.
        Ref<Shader> broken = shader(StageFragment, "#version 420 core\nvoid main() { undefined = 1; }\n", "broken.frag");
        EXPECT_FALSE(broken->compile());
        EXPECT_EQ(broken->handle(), 0u);
        // One write; the driver's log may span several lines.
        ASSERT_FALSE(caseLog.lines().empty());
        // Shader compile errors use a different header from Program's stage-set errors. There is
        // no " : " after the path, and there are two spaces before "+".
        EXPECT_EQ(caseLog.lines()[0].rfind("src/rend/Shader Shader::compile  +", 0), 0u);
        // The shader's own name appears in the header between " : " and a space.
        EXPECT_NE(caseLog.lines()[0].find(" : broken.frag "), std::string::npos);

        Ref<Program> p(new Program("with broken stage"));
        p->setShader(StageVertex, shader(StageVertex, VERTEX));
        p->setShader(StageFragment, broken);
        // A program holding a stage that does not compile fails as a whole and, like the shader,
        // keeps handle 0.
        EXPECT_FALSE(p->compile());
        EXPECT_EQ(p->handle(), 0u);
    }
    {
        // Each stage compiles, but the fragment input has no vertex output.
        TestLog caseLog;
        // The fragment input "missing" has no matching vertex output. Both stages compile alone,
        // so only linking fails.
        Ref<Program> p = program({{StageVertex, VERTEX},
                                  {StageFragment, "#version 420 core\nin vec3 missing; out vec4 c;\n"
                                                  "void main() { c = vec4(missing, 1.0); }\n"}},
                                 "unlinkable");
        EXPECT_FALSE(p->compile());
        EXPECT_EQ(p->handle(), 0u);
        // After a failed link the uniform map stays empty; it is not filled from a half-linked
        // program.
        EXPECT_TRUE(p->uniforms().empty());
        ASSERT_FALSE(caseLog.lines().empty());
        // Link errors use the same header layout as shader compile errors, carrying the program
        // name where the shader name would be.
        EXPECT_NE(caseLog.text().find("src/rend/Program Program::compile  +"), std::string::npos);
        EXPECT_NE(caseLog.text().find(" : unlinkable "), std::string::npos);
    }
}

TEST_F(ProgramTest, CompiledShadersAreReusedButTessellationStagesRecompile)
{
    Ref<Shader> vertex = shader(StageVertex, VERTEX);
    // The vertex shader is compiled before the program is, so the handle check below shows that
    // Program::compile keeps an existing shader handle instead of compiling again.
    ASSERT_TRUE(vertex->compile());
    const GLuint first = vertex->handle();
    Ref<Program> p(new Program("reuse"));
    p->setShader(StageVertex, vertex);
    p->setShader(StageFragment, shader(StageFragment, FRAGMENT));
    ASSERT_TRUE(p->compile());
    EXPECT_EQ(vertex->handle(), first);
    // Linking again replaces the GL program instead of leaking it.
    const GLuint oldProgram = p->handle();
    ASSERT_TRUE(p->compile());
    EXPECT_FALSE(glIsProgram(oldProgram));
    // Neither compile nor relink wrote to the log.
    EXPECT_EQ(log.text(), "");
}

TEST_F(ProgramTest, TransformFeedbackCapturesVaryingsAndLeavesRasterizingOn)
{
    const char* vertex = "#version 420 core\n"
                         "in float POSITION; out float doubled; out float tripled;\n"
                         "void main() { doubled = POSITION * 2.0; tripled = POSITION * 3.0; }\n";
    // Index 1 in this list is "tripled", which the varying query below expects to find at the same
    // index, so request order is kept.
    const char* names[] = {"doubled", "tripled"};
    // Mode 0 asks for interleaved capture and mode 1 for separate buffers, as the buffer-mode
    // query checks.
    for (int mode : {0, 1}) {
        Ref<Program> p = program({{StageVertex, vertex}});
        ASSERT_TRUE(p->compile(2, names, mode));
        // Whichever mode is used, rasterizer discard is off once compile returns.
        EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
        GLint value = 0;
        glGetProgramiv(p->handle(), GL_TRANSFORM_FEEDBACK_VARYINGS, &value);
        EXPECT_EQ(value, 2);
        glGetProgramiv(p->handle(), GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &value);
        EXPECT_EQ(value, mode == 0 ? GL_INTERLEAVED_ATTRIBS : GL_SEPARATE_ATTRIBS);
        char name[32] = {};
        GLsizei size = 0;
        GLenum type = 0;
        glGetTransformFeedbackVarying(p->handle(), 1, sizeof name, nullptr, &size, &type, name);
        EXPECT_STREQ(name, "tripled");
    }

    // A varying the shader lacks fails the link, and discarding is off again.
    const char* wrong[] = {"absent"};
    Ref<Program> p = program({{StageVertex, vertex}});
    // One requested name that the shader lacks is enough to make compile return false.
    EXPECT_FALSE(p->compile(1, wrong, 0));
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
}

TEST_F(ProgramTest, ThreeSamplersGetUnitsInGLOrder)
{
    Ref<Program> p = linked(VERTEX, "#version 420 core\n"
                                    "uniform sampler2D diffuse; uniform samplerCube environment;\n"
                                    "uniform sampler2DShadow shadow; out vec4 c;\n"
                                    "void main() { c = texture(diffuse, vec2(0.5)) + texture(environment, vec3(1.0))\n"
                                    "  + vec4(texture(shadow, vec3(0.5))); }\n");
    // All three samplers are recorded even though their types differ: 2D, cube and shadow.
    ASSERT_EQ(p->samplers().size(), 3u);
    // GL's reporting order, read independently of the program's maps.
    GLint count = 0;
    glGetProgramiv(p->handle(), GL_ACTIVE_UNIFORMS, &count);
    std::vector<std::string> order;
    // Reads each active uniform's name by index. Only the three samplers are active, so the index
    // into order is also the unit each should receive.
    for (GLint i = 0; i < count; ++i) {
        char name[64];
        GLint size;
        GLenum type;
        glGetActiveUniform(p->handle(), static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        order.push_back(name);
    }
    const std::map<std::string, GLenum> types = {
        {"diffuse", GL_SAMPLER_2D}, {"environment", GL_SAMPLER_CUBE}, {"shadow", GL_SAMPLER_2D_SHADOW}};
    // Unit n belongs to the nth uniform GL reports. For example, if GL listed shadow first, shadow
    // would get unit 0 and diffuse would not.
    for (size_t unit = 0; unit < order.size(); ++unit) {
        const auto& info = p->samplers().at(order[unit]);
        EXPECT_EQ(info.unit, static_cast<int>(unit)) << order[unit];
        EXPECT_EQ(info.type, types.at(order[unit]));
        GLint assigned = -1;
        // Reads the unit value actually set in the program, not only the value recorded in the
        // map.
        glGetUniformiv(p->handle(), glGetUniformLocation(p->handle(), order[unit].c_str()), &assigned);
        EXPECT_EQ(assigned, static_cast<GLint>(unit)) << order[unit];
    }
    // Samplers are kept only in the sampler map, so the plain uniform map stays empty.
    EXPECT_TRUE(p->uniforms().empty());
    GLint current = -1;
    // Assigning the units leaves no program current afterwards.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ProgramTest, UniformTypesNormaliseAndArraysLoseTheirSuffix)
{
    Ref<Program> p = linked(VERTEX, "#version 420 core\n"
                                    "uniform float weights[8]; uniform vec3 tint; uniform mat4 transform;\n"
                                    "uniform mat3 rotation; uniform ivec2 cells[2]; uniform bool flags[3];\n"
                                    "uniform uint counters[4]; uniform mat3x2 skew;\n"
                                    "out vec4 c;\n"
                                    "void main() { c = vec4(weights[7] + tint.x + transform[0][0] + rotation[0][0]\n"
                                    "  + float(cells[1].y) + (flags[2] ? 1.0 : 0.0) + float(counters[3])\n"
                                    "  + skew[0][0]); }\n");
    // Types in the normalising table fold to a base type with a component count: vec3 gives
    // GL_FLOAT and 3, mat4 gives GL_FLOAT and 16, ivec2 gives GL_INT and 2. For these the array
    // length is dropped, so weights (float[8]) has 1 component. counters (uint[4]) is outside the
    // table, so its array length gives it 4.
    const struct {
        const char* name;
        GLenum type;
        int components;
    } cases[] = {
        {"weights", GL_FLOAT, 1}, {"tint", GL_FLOAT, 3},  {"transform", GL_FLOAT, 16},
        {"rotation", GL_FLOAT, 9}, {"cells", GL_INT, 2},  {"flags", GL_BOOL, 1},
        // Outside the table: the type stays and the array size counts.
        {"counters", GL_UNSIGNED_INT, 4}, {"skew", GL_FLOAT_MAT3x2, 1},
    };
    for (const auto& c : cases) {
        auto found = p->uniforms().find(c.name);
        ASSERT_NE(found, p->uniforms().end()) << c.name;
        EXPECT_EQ(found->second.type, c.type) << c.name;
        EXPECT_EQ(found->second.components, c.components) << c.name;
        // Block -1 marks a default-block uniform whose location is a real GL location.
        EXPECT_EQ(found->second.block, -1);
        EXPECT_EQ(found->second.location, glGetUniformLocation(p->handle(), c.name)) << c.name;
    }
    // The entry is stored under the bare name, without the "[0]" that GL appends to array names.
    EXPECT_EQ(p->uniforms().count("weights[0]"), 0u);
}

TEST_F(ProgramTest, SettersUploadByNameAndIgnoreAbsentNames)
{
    Ref<Program> p = linked(VERTEX, "#version 420 core\n"
                                    "uniform float weights[8]; uniform float scale; uniform vec2 offset;\n"
                                    "uniform vec3 tint; uniform vec4 colour4; uniform mat3 rotation;\n"
                                    "uniform mat4 transform; out vec4 c;\n"
                                    "void main() { c = vec4(weights[7] + scale + offset.x + tint.x + colour4.x\n"
                                    "  + rotation[0][0] + transform[0][0]); }\n");
    // Binds first because the setters write to the current program. The last part of this test
    // shows the GL error when no program is current.
    p->bind();
    const float eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    p->setUniform1fv("weights", eight);
    p->setUniform1f("scale", 0.5f);
    p->setUniform2f("offset", 1.0f, 2.0f);
    p->setUniform3f("tint", 3.0f, 4.0f, 5.0f);
    const float four[4] = {6, 7, 8, 9};
    p->setUniform4fv("colour4", four);
    const float rowMajor3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    p->setUniformMatrix3fv("rotation", rowMajor3);
    float rowMajor4[16];
    for (int i = 0; i < 16; ++i)
        rowMajor4[i] = static_cast<float>(i);
    p->setUniformMatrix4fv("transform", rowMajor4);

    // Fills 16 slots with -1 (enough for a mat4) so unwritten slots stand out, then keeps the
    // first count. For a matrix, GL returns column-major data, so those values are its first
    // column.
    auto read = [&](const char* name, int count) {
        std::vector<float> values(16, -1.0f);
        glGetUniformfv(p->handle(), glGetUniformLocation(p->handle(), name), values.data());
        values.resize(static_cast<size_t>(count));
        return values;
    };
    // Always five values: the rest of the array keeps its zeros.
    for (int i = 0; i < 8; ++i) {
        const std::string element = "weights[" + std::to_string(i) + "]";
        // Elements 0 to 4 read back 1 to 5; elements 5 to 7 read 0, e.g. weights[6] is 0.
        EXPECT_EQ(read(element.c_str(), 1)[0], i < 5 ? eight[i] : 0.0f) << element;
    }
    EXPECT_EQ(read("scale", 1), std::vector<float>({0.5f}));
    EXPECT_EQ(read("offset", 2), std::vector<float>({1, 2}));
    EXPECT_EQ(read("tint", 3), std::vector<float>({3, 4, 5}));
    EXPECT_EQ(read("colour4", 4), std::vector<float>({6, 7, 8, 9}));
    // Row-major in, so GL's first column is the first row.
    EXPECT_EQ(read("rotation", 3), std::vector<float>({1, 4, 7}));
    // Row-major input 0..15 has 0, 4, 8, 12 as its first column.
    EXPECT_EQ(read("transform", 4), std::vector<float>({0, 4, 8, 12}));
    p->unbind();
    // The bound setters with present names logged nothing.
    EXPECT_EQ(log.text(), "");

    // With no program current any GL uniform call would be an error; none is made.
    for (const char* absent : {"missing", "Scale", "weights[0]"}) {
        p->setUniform1f(absent, 1.0f);
        p->setUniform1fv(absent, eight);
        p->setUniform2f(absent, 1, 2);
        p->setUniform3f(absent, 1, 2, 3);
        p->setUniform4fv(absent, four);
        p->setUniformMatrix3fv(absent, rowMajor3);
        p->setUniformMatrix4fv(absent, rowMajor4);
    }
    EXPECT_EQ(log.text(), "");
    // A present name with no program current is a GL error named after the program.
    p->setUniform1f("scale", 1.0f);
    const std::vector<std::string> lines = log.lines();
    // The GL error produces two lines: one naming the setter, then a line holding only the
    // program's name.
    ASSERT_EQ(lines.size(), 2u) << log.text();
    EXPECT_NE(lines[0].find("Program::setUniform1f"), std::string::npos);
    EXPECT_EQ(lines[1], "test");
}

TEST_F(ProgramTest, UniformBlocksBindToTheirOwnIndex)
{
    Ref<Program> p = linked(VERTEX, "#version 420 core\n"
                                    "layout(std140) uniform Camera { vec4 eye; vec4 direction; };\n"
                                    "layout(std140) uniform Light { vec4 position; float radius; vec4 light; };\n"
                                    "out vec4 c;\n"
                                    "void main() { c = eye + direction + position + light + vec4(radius); }\n");
    ASSERT_EQ(p->uniformBlocks().size(), 2u);
    const struct {
        const char* block;
        int size;
    } blocks[] = {{"Camera", 32}, {"Light", 48}};
    for (const auto& b : blocks) {
        const auto& info = p->uniformBlocks().at(b.block);
        EXPECT_EQ(info.index, static_cast<int>(glGetUniformBlockIndex(p->handle(), b.block)));
        EXPECT_EQ(info.size, b.size);
        GLint binding = -1;
        glGetActiveUniformBlockiv(p->handle(), static_cast<GLuint>(info.index), GL_UNIFORM_BLOCK_BINDING, &binding);
        // Each block is bound to the binding point equal to its own block index, so two blocks
        // never share a point.
        EXPECT_EQ(binding, info.index) << b.block;
    }
    // Members keep their byte offset and their block.
    const struct {
        const char* name;
        const char* block;
        int offset;
    } members[] = {{"eye", "Camera", 0}, {"direction", "Camera", 16}, {"radius", "Light", 16}, {"light", "Light", 32}};
    for (const auto& m : members) {
        const auto& info = p->uniforms().at(m.name);
        // For block members, location holds the byte offset inside the block, not a GL uniform
        // location. In Light, radius is at 16 and light at 32.
        EXPECT_EQ(info.location, m.offset) << m.name;
        // block holds the owning block's index, which separates these entries from default-block
        // uniforms at -1.
        EXPECT_EQ(info.block, p->uniformBlocks().at(m.block).index) << m.name;
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(ProgramTest, AttributesSkipInstanceID)
{
    Ref<Program> p = linked("#version 420 core\n"
                            "in vec4 POSITION; in vec3 NORMAL; in vec2 TEXCOORD; in mat4 BONE_WEIGHT;\n"
                            "out vec4 shade;\n"
                            "void main() { shade = vec4(NORMAL, TEXCOORD.x) * BONE_WEIGHT;\n"
                            "  gl_Position = POSITION + vec4(float(gl_InstanceID)); }\n",
                            "#version 420 core\nin vec4 shade; out vec4 c; void main() { c = shade; }\n");
    const struct {
        const char* name;
        int components;
    } cases[] = {{"POSITION", 4}, {"NORMAL", 3}, {"TEXCOORD", 2}, {"BONE_WEIGHT", 16}};
    for (const auto& c : cases) {
        const auto& info = p->attributes().at(c.name);
        EXPECT_EQ(info.type, static_cast<GLenum>(GL_FLOAT));
        EXPECT_EQ(info.components, c.components);
        EXPECT_EQ(info.location, glGetAttribLocation(p->handle(), c.name)) << c.name;
    }
    // The built-in gl_InstanceID is not added to the attribute map.
    EXPECT_EQ(p->attributes().count("gl_InstanceID"), 0u);
}

TEST_F(ProgramTest, StandardUniformMaskAndMissingStandardNames)
{
    Ref<Program> p = linked("#version 420 core\n"
                            "in vec4 POSITION; uniform mat4 ModelViewMatrix; uniform mat3 NormalMatrix;\n"
                            "uniform mat4 ShadowMatrix; out vec3 n;\n"
                            "void main() { n = NormalMatrix * POSITION.xyz;\n"
                            "  gl_Position = ShadowMatrix * ModelViewMatrix * POSITION; }\n",
                            "#version 420 core\n"
                            "in vec3 n; uniform sampler2D ViewMatrix; out vec4 c;\n"
                            "void main() { c = texture(ViewMatrix, n.xy); }\n");
    // Each standard name found as a plain uniform sets bit (1 << its enum value). Only these three
    // matrices count; the sampler named ViewMatrix does not set a bit.
    EXPECT_EQ(p->standardUniformMask(),
              (1u << UniformModelViewMatrix) | (1u << UniformNormalMatrix) | (1u << UniformShadowMatrix));
    // A sampler under a standard name has a location but no uniform entry.
    const GLint location = glGetUniformLocation(p->handle(), "ViewMatrix");
    // The sampler under a standard name yields exactly one log line, giving the location GL
    // reports for it.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"found missing uniform ViewMatrix at location " +
                                                    std::to_string(location)});
    EXPECT_STREQ(standardUniformName(UniformViewNormalMatrix), "ViewNormalMatrix");
    // An index with no standard name returns nullptr rather than a string.
    EXPECT_EQ(standardUniformName(15), nullptr);
}

TEST_F(ProgramTest, SamplerObjectsFollowBindAndUnbind)
{
    Ref<Program> p = linked(VERTEX, "#version 420 core\n"
                                    "uniform sampler2D first; uniform sampler2D second; out vec4 c;\n"
                                    "void main() { c = texture(first, vec2(0.5)) + texture(second, vec2(0.5)); }\n");
    SamplerState state;
    state.magFilter = FilterNearest;
    // addSampler succeeds once for each active sampler. A repeat for the same name and a name that
    // is not an active sampler both return false and add no object, leaving one.
    EXPECT_TRUE(p->addSampler("second", state));
    EXPECT_FALSE(p->addSampler("second", SamplerState()));
    EXPECT_FALSE(p->addSampler("absent", SamplerState()));
    ASSERT_EQ(p->samplerObjects().size(), 1u);
    const int unit = p->samplers().at("second").unit;
    EXPECT_EQ(p->samplerUnits(), std::vector<int>{unit});
    const GLuint sampler = p->samplerObjects()[0]->handle();
    GLint filter = 0;
    glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &filter);
    // The SamplerState settings are applied to the GL sampler object when it is added.
    EXPECT_EQ(filter, GL_NEAREST);

    // Queries the sampler bound on one unit, then makes unit 0 active again so the caller's
    // texture unit state is as before.
    auto boundSampler = [](int onUnit) {
        GLint bound = -1;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(onUnit));
        glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        glActiveTexture(GL_TEXTURE0);
        return bound;
    };
    GLint current = 0;
    p->bind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), p->handle());
    EXPECT_EQ(static_cast<GLuint>(boundSampler(unit)), sampler);
    // With two samplers the units are 0 and 1, so 1 - unit is the other unit, which must have no
    // sampler object.
    EXPECT_EQ(boundSampler(1 - unit), 0);
    EXPECT_TRUE(p->validate());
    p->unbind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // unbind() clears the sampler object from its unit as well as making no program current.
    EXPECT_EQ(boundSampler(unit), 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(ProgramTest, DestroyForgetsTheMapsAndDeletesTheProgram)
{
    Ref<Program> p = linked(VERTEX, "#version 420 core\nuniform float scale; uniform sampler2D image; out vec4 c;\n"
                                    "void main() { c = texture(image, vec2(scale)); }\n");
    const GLuint name = p->handle();
    EXPECT_FALSE(p->uniforms().empty());
    p->destroy();
    EXPECT_FALSE(glIsProgram(name));
    EXPECT_EQ(p->handle(), 0u);
    EXPECT_TRUE(p->uniforms().empty());
    EXPECT_TRUE(p->samplers().empty());
    EXPECT_TRUE(p->attributes().empty());
}

TEST_F(ProgramTest, BoundSamplerObjectsDecideHowTexturesSample)
{
    // Two texels, 0 and 200; halfway between them linear filtering gives 100
    // and nearest filtering the second texel.
    Ref<Texture2D> image(new Texture2D);
    // Two one-byte texels make a two-byte row, which is not 4-byte aligned, so the unpack
    // alignment is set to 1 before uploading.
    image->create(2, 1, FormatRed8);
    const unsigned char texels[] = {0, 200};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    image->bind();
    image->uploadData(texels);
    image->unbind();

    Ref<Texture2D> target(new Texture2D);
    target->create(1, 1, FormatRGBA8888);
    Framebuffer framebuffer;
    framebuffer.setAttachment(AttachColor0, Ref<Texture>(target));
    ASSERT_TRUE(framebuffer.create());
    // A core profile needs a vertex array object bound to draw, even though this vertex stage
    // reads no attributes.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    // gl_VertexID 0, 1, 2 gives p = (0,0), (2,0), (0,2). After p * 2 - 1 the corners are (-1,-1),
    // (3,-1), (-1,3), a triangle that covers the whole clip square and so the single pixel.
    const char* vertex = "#version 420 core\n"
                         "void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                         "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
    const char* fragment = "#version 420 core\n"
                           "uniform sampler2D image; out vec4 colour;\n"
                           "void main() { colour = texture(image, vec2(0.5)); }\n";
    // Draws one pixel with p, with the image bound on the unit p assigned to "image". It then
    // reads the pixel back from the target texture as four integers from 0 to 255.
    auto draw = [&](Program& p) {
        framebuffer.bind();
        glViewport(0, 0, 1, 1);
        p.bind();
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(p.samplers().at("image").unit));
        image->bind();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        image->unbind();
        glActiveTexture(GL_TEXTURE0);
        p.unbind();
        framebuffer.unbind();
        unsigned char pixel[4] = {};
        target->bind();
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        target->unbind();
        return std::vector<int>(pixel, pixel + 4);
    };

    // Both programs are built from identical sources and only nearest gets a sampler object, so
    // any difference in output comes from that object.
    Ref<Program> plain = program({{StageVertex, vertex}, {StageFragment, fragment}});
    ASSERT_TRUE(plain->compile());
    Ref<Program> nearest = program({{StageVertex, vertex}, {StageFragment, fragment}});
    ASSERT_TRUE(nearest->compile());
    SamplerState state;
    state.magFilter = FilterNearest;
    state.minFilter = FilterNearest;
    ASSERT_TRUE(nearest->addSampler("image", state));

    // One channel reads as opaque grey.
    EXPECT_EQ(draw(*plain), (std::vector<int>{100, 100, 100, 255}));
    EXPECT_EQ(draw(*nearest), (std::vector<int>{200, 200, 200, 255}));
    // Unbinding took the sampler object off the unit again.
    EXPECT_EQ(draw(*plain), (std::vector<int>{100, 100, 100, 255}));
    // The vertex array is deleted by hand because nothing else owns it.
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(log.text(), "");
}

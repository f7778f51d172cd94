// GL error and info-log reports against the real driver.
#include "rend/DeviceError.h"
#include "rend/Texture2D.h"

#include "GLTestContext.h"
#include "ProgramLinking.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Each test gets its own fixture object, so `gl` and `file` belong to that test alone; the
// assertions read the checks' output back through file.lines() and file.text().
class DeviceErrorTest : public ::testing::Test {
protected:
    GLTestContext gl;
    TestLog file;
    // An ASSERT in SetUp ends the test before its body runs when the context is not ready.
    void SetUp() override { ASSERT_TRUE(gl.ready()); }
};

// Compile status is not checked here, because a failed compile still yields the handle whose info
// log the callers inspect. The caller owns the shader and deletes it. The null length array tells
// GL that the one source string is null-terminated.
GLuint compileShader(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}
}

// Each case provokes one GL error and then reports it through checkGLError(line, method, module).
// The expected text is the module, the method, two spaces, '+' and the line, then ' : ' and the
// error name. For example, 42 gives 'src/rend/Device Device::setBlendState  +42 :
// GL_INVALID_ENUM'.
TEST_F(DeviceErrorTest, EachErrorCodeHasItsText)
{
    struct Case {
        const char* name;
        std::function<void()> provoke;
        const char* text;
    };
    // This framebuffer name never gets an attachment, so once bound it is incomplete and the
    // glClear in the last case raises GL_INVALID_FRAMEBUFFER_OPERATION.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // The provokers are an enum glEnable does not accept, a negative line width, and a
    // vertex-array name that was never generated.
    const Case cases[] = {
        {"enum", [] { glEnable(0xDEAD); }, " : GL_INVALID_ENUM"},
        {"value", [] { glLineWidth(-1.0f); }, " : GL_INVALID_VALUE"},
        {"operation", [] { glBindVertexArray(987654); }, " : GL_INVALID_OPERATION"},
        {"framebuffer", [framebuffer] {
             glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
             glClear(GL_COLOR_BUFFER_BIT);
             // Rebinding the default framebuffer after the error keeps the incomplete one from
             // affecting the later checks and the deletion.
             glBindFramebuffer(GL_FRAMEBUFFER, 0);
         }, " : GL_INVALID_FRAMEBUFFER_OPERATION"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        c.provoke();
        // One check per case takes the error just raised, so each expected line holds only that
        // case's error.
        checkGLError(42, "Device::setBlendState", "src/rend/Device");
        expected.push_back(std::string("src/rend/Device Device::setBlendState  +42") + c.text);
    }
    EXPECT_EQ(file.lines(), expected);
    glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(DeviceErrorTest, NoErrorWritesNothingAndExtraTextFollowsOnItsOwnLine)
{
    // With no error pending, the check writes nothing. The fourth argument is extra text, written
    // as a line of its own once an error is found.
    checkGLError(1, "Program::setUniform1f", "src/rend/Program", "deferred/pointlight");
    EXPECT_TRUE(file.lines().empty());
    glEnable(0xDEAD);
    checkGLError(7, "Program::setUniform1f", "src/rend/Program", "deferred/pointlight");
    EXPECT_EQ(file.lines(), (std::vector<std::string>{
                                "src/rend/Program Program::setUniform1f  +7 : GL_INVALID_ENUM", "deferred/pointlight"}));
}

// One error is taken per check; a second queued error surfaces at the next
// check. (Mesa keeps a single error flag and drops the second error itself,
// so there the next check finds nothing.)
TEST_F(DeviceErrorTest, OneErrorPerCheck)
{
    glEnable(0xDEAD);
    glBindVertexArray(987654);
    checkGLError(10, "Texture2D::create", "src/rend/Texture2D");
    ASSERT_EQ(file.lines().size(), 1u);
    EXPECT_EQ(file.lines()[0], "src/rend/Texture2D Texture2D::create  +10 : GL_INVALID_ENUM");
    checkGLError(11, "Texture2D::create", "src/rend/Texture2D");
    auto lines = file.lines();
    // One or two lines are accepted. The second check may find the queued GL_INVALID_OPERATION, or
    // find nothing on a driver that kept only the first error.
    ASSERT_LE(lines.size(), 2u);
    if (lines.size() == 2) {
        EXPECT_EQ(lines[1], "src/rend/Texture2D Texture2D::create  +11 : GL_INVALID_OPERATION");
    }
    // Both errors have been taken by now on either kind of driver, so a third check adds no line.
    checkGLError(12, "Texture2D::create", "src/rend/Texture2D");
    EXPECT_EQ(file.lines().size(), lines.size());
}

TEST_F(DeviceErrorTest, CallSiteHelperNamesItsModuleAndLine)
{
    glEnable(0xDEAD);
    // __LINE__ + 1 is the line of the checkGL call below. The expected module is this file's path
    // without its extension.
    int line = __LINE__ + 1;
    checkGL("DeviceErrorTest::helper");
    EXPECT_EQ(file.lines(), (std::vector<std::string>{
                                "tests/gl/DeviceErrorTest DeviceErrorTest::helper  +" + std::to_string(line) + " : GL_INVALID_ENUM"}));
}

TEST_F(DeviceErrorTest, ShaderInfoLogIsOneLineAfterTheShaderName)
{
    // The call to an undeclared function makes the compile fail and fills the info log.
    GLuint broken = compileShader(GL_VERTEX_SHADER, "#version 420 core\nvoid main() { undefined_call(); }\n");
    CheckShaderError(broken, 77, "post/blit.vs");
    auto lines = file.lines();
    ASSERT_FALSE(lines.empty());
    // rfind at position 0 tests for a prefix. The shader name is followed by a space and then the
    // info log, whose wording depends on the driver.
    EXPECT_EQ(lines[0].rfind("src/rend/Shader Shader::compile  +77 : post/blit.vs ", 0), 0u) << lines[0];
    // Only the undeclared name is searched for, anywhere in the output, since each driver words
    // its log its own way.
    EXPECT_NE(file.text().find("undefined_call"), std::string::npos);
    glDeleteShader(broken);
}

TEST_F(DeviceErrorTest, EmptyInfoLogWritesNothing)
{
    GLuint good = compileShader(GL_VERTEX_SHADER, "#version 420 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    // GL_INFO_LOG_LENGTH counts the terminating null, so 0 or 1 means an empty log. A longer log
    // means the driver wrote warnings, and the premise of the test does not hold.
    GLint length = -1;
    glGetShaderiv(good, GL_INFO_LOG_LENGTH, &length);
    ASSERT_LE(length, 1) << "the driver wrote an info log for a valid shader";
    CheckShaderError(good, 3, "good.vs");
    EXPECT_TRUE(file.lines().empty());
    glDeleteShader(good);
}

TEST_F(DeviceErrorTest, ProgramInfoLogNamesTheProgram)
{
    // A fragment shader reading an input no vertex shader writes fails to link.
    GLuint vertex = compileShader(GL_VERTEX_SHADER, "#version 420 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    GLuint fragment = compileShader(GL_FRAGMENT_SHADER,
                                    "#version 420 core\nin vec4 missing; out vec4 color;\nvoid main() { color = missing; }\n");
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Starting at GL_TRUE means the assertion passes only when the query reports a failed link.
    GLint linked = GL_TRUE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_FALSE);
    // A program is reported under Program::compile with the given line and name, for example '+90
    // : deferred/gbuffer ' followed by the link log.
    CheckObjectError(program, 90, "deferred/gbuffer");
    auto lines = file.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("src/rend/Program Program::compile  +90 : deferred/gbuffer ", 0), 0u) << lines[0];
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

// A check made on a caller's behalf carries the name the caller is known by:
// the loading screen's colour is set under "Program::setUniform4f", the
// content loader's anisotropy under its own name.
TEST_F(DeviceErrorTest, ChecksCarryTheNamesTheirCallersAreKnownBy)
{
    // A vec4 sent to a float is refused.
    Ref<Program> program = linkedProgram("#version 420 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                         "#version 420 core\nuniform float color; out vec4 c;\n"
                                         "void main() { c = vec4(color); }\n",
                                         "loading");
    // glUniform calls act on the bound program, so the refused upload has to happen between bind
    // and unbind.
    program->bind();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The float uniform refuses a vec4 upload. The check behind the call writes the error line and
    // then the program's name, 'loading', as a line of its own.
    program->setUniform4fv("color", grey);
    program->unbind();

    Ref<Texture2D> texture(new Texture2D());
    // The ASSERT keeps a failed create from adding error lines to the three counted below.
    ASSERT_TRUE(texture->create(4, 4, FormatRGBA8888));
    texture->bind();
    // Levels below 1 are refused; the line names this module and line.
    const int line = __LINE__ + 1;
    // The second argument is the method name the report carries in place of Texture2D's own.
    texture->setMaxAnisotropy(0.5f, "DemoApplication::loadContentFromXML");
    texture->unbind();

    const std::vector<std::string> lines = file.lines();
    // Two lines come from the uniform check (the error and the program name) and one from the
    // anisotropy check. The whole text is printed on failure.
    ASSERT_EQ(lines.size(), 3u) << file.text();
    // Only the prefix is compared, because the line number in this report comes from inside
    // Program.
    EXPECT_EQ(lines[0].rfind("src/rend/Program Program::setUniform4f  +", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "loading");
    EXPECT_EQ(lines[2], "tests/gl/DeviceErrorTest DemoApplication::loadContentFromXML  +" + std::to_string(line) +
                            " : GL_INVALID_VALUE");
}

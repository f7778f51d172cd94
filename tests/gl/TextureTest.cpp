// Textures of every kind against the real driver: what creation allocates,
// how formats sample, the state cache, uploads, mipmaps and destruction.
#include "rend/RenderBuffer.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"
#include "rend/Texture3D.h"
#include "rend/TextureCube.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Reads a parameter of whatever texture is bound to target, so callers bind first; the -1 start
// shows up in a failed assertion if the query writes nothing.
GLint texParameter(GLenum target, GLenum name)
{
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// Queries one mip level of the bound texture; a level with no storage reports width 0, which the
// compressed and mipmap tests rely on.
GLint levelParameter(GLenum target, int level, GLenum name)
{
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

// A compile failure is only a non-fatal expectation; the shader is still returned so the caller
// can attach and later delete it.
GLuint compile(GLenum stage, const char* source)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
}

// Draws a full-screen triangle that samples the bound 2D texture at its
// centre into a 1x1 RGBA8 target and reads the pixel back.
std::array<int, 4> samplePixel(GLuint texture)
{
    // No vertex buffers: gl_VertexID 0, 1, 2 gives p = (0,0), (2,0), (0,2), mapped to (-1,-1),
    // (3,-1), (-1,3), a triangle that covers the whole clip square and so the one pixel.
    const char* vs = "#version 420 core\n"
                     "void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                     "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
    // Samples at (0.5, 0.5), which for the 1x1 textures used here is the single texel; the sampler
    // uniform is never set, so it reads unit 0.
    const char* fs = "#version 420 core\n"
                     "uniform sampler2D image; out vec4 colour;\n"
                     "void main() { colour = texture(image, vec2(0.5)); }\n";
    GLuint program = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);

    // target is the 1x1 render target, a separate texture from the one sampled; it stays bound to
    // GL_TEXTURE_2D until the rebind to texture below.
    GLuint target = 0, fbo = 0, vao = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // A 1x1 viewport makes exactly one fragment, the one read back.
    glViewport(0, 0, 1, 1);
    glUseProgram(program);
    // Unit 0 matches the default value of the unset sampler uniform.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::array<unsigned char, 4> pixel{};
    // Reads from colour attachment 0 of fbo; SetUp set pack alignment to 1 for this byte read.
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());

    // Objects are unbound or deleted, but GL_TEXTURE_2D is left bound to the sampled texture.
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    // Catches any error raised anywhere in the setup, draw or teardown above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Widened to int so the result compares directly with the expected arrays.
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx.ready());
        // Alignment 1 stops GL from padding rows to 4 bytes, which would misread 1-, 2- and 3-byte
        // texels such as Red8 or RGB888 at small widths; pack alignment does the same for
        // glGetTexImage and glReadPixels.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    // No GL error line may have been written.
    void TearDown() override { EXPECT_EQ(log.text(), ""); }

    GLTestContext ctx;
    TestLog log;
};

} // namespace

TEST_F(TextureTest, FormatsSampleThroughTheirSwizzle)
{
    // Each expected pixel shows the format's swizzle: Red8 200 gives (200,200,200,255), so red
    // fills the colour channels and alpha is one; RedGreen88 {200,50} gives (200,200,200,50), so
    // green becomes alpha.
    const struct {
        int format;
        std::vector<unsigned char> texel;
        std::array<int, 4> pixel;
    } cases[] = {
        {FormatRed8, {200}, {200, 200, 200, 255}},
        {FormatRedGreen88, {200, 50}, {200, 200, 200, 50}},
        {FormatRGB888, {10, 20, 30}, {10, 20, 30, 255}},
        {FormatRGBA8888, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        // Held by Ref so the GL object is released after each case.
        Ref<Texture2D> texture(new Texture2D);
        texture->create(1, 1, c.format);
        texture->bind();
        texture->uploadData(c.texel.data());
        // Unbound before sampling because samplePixel binds the handle itself.
        texture->unbind();
        EXPECT_EQ(samplePixel(texture->handle()), c.pixel) << "format " << c.format;
    }
}

TEST_F(TextureTest, Texture2DComparesDepthOnlyForTheFixedPointDepthFormats)
{
    const struct {
        int format;
        GLint mode;
    } cases[] = {
        {FormatDepth16, GL_COMPARE_REF_TO_TEXTURE},
        {FormatDepth24, GL_COMPARE_REF_TO_TEXTURE},
        {FormatDepth32, GL_COMPARE_REF_TO_TEXTURE},
        {FormatDepthStencil248, GL_COMPARE_REF_TO_TEXTURE},
        {FormatDepthFP32, GL_NONE},
        {FormatDepthStencilFP328, GL_NONE},
        {FormatRGBA8888, GL_NONE},
    };
    // Only the fixed-point depth formats, including depth-stencil 24/8, turn on comparison; the
    // float depth formats and the colour format expect GL_NONE.
    for (const auto& c : cases) {
        Texture2D texture;
        texture.create(8, 4, c.format);
        // The cached state must agree with what GL reports for the same texture.
        EXPECT_EQ(texture.state().depthCompare, c.mode == GL_COMPARE_REF_TO_TEXTURE);
        texture.bind();
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), c.mode) << "format " << c.format;
        if (c.mode == GL_COMPARE_REF_TO_TEXTURE) {
            EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
            // These depth formats read their value in every channel.
            EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A), GL_RED);
        }
        // Every case, depth or colour, expects linear minification and the requested width at
        // level 0.
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
        texture.unbind();
    }
}

TEST_F(TextureTest, CreationOfEveryKindAllocatesAndConfigures)
{
    Texture1D line;
    // A 1D RGBA8888 texture expects GL_RGBA8 storage and linear minification.
    line.create(16, FormatRGBA8888);
    line.bind();
    EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 16);
    EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(texParameter(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    line.unbind();

    Texture3D volume;
    // Unlike the 2D and cube textures here, this Red8 volume expects nearest filtering both ways,
    // with red repeated into green and alpha forced to one.
    volume.create(4, 8, 2, FormatRed8);
    EXPECT_EQ(volume.depth(), 2);
    volume.bind();
    EXPECT_EQ(levelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH), 2);
    EXPECT_EQ(levelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT), 8);
    EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_G), GL_RED);
    EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_A), GL_ONE);
    volume.unbind();

    TextureCube cube;
    cube.create(8, 8, FormatRGBAFP16);
    cube.bind();
    // Each of the six face indices gets its own level-0 storage of the same width and GL_RGBA16F
    // format.
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(levelParameter(cubeFaceTarget(face), 0, GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(levelParameter(cubeFaceTarget(face), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
    }
    // All three wrap axes clamp to edge, so sampling does not wrap across face seams.
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, wrap), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    cube.unbind();

    RenderBuffer buffer;
    // FormatDepthStencil248 maps to GL_DEPTH24_STENCIL8 storage, read back through the
    // renderbuffer queries.
    buffer.create(32, 16, FormatDepthStencil248);
    EXPECT_EQ(buffer.target(), static_cast<GLenum>(GL_RENDERBUFFER));
    EXPECT_TRUE(glIsRenderbuffer(buffer.handle()));
    buffer.bind();
    GLint value = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &value);
    EXPECT_EQ(value, 32);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &value);
    EXPECT_EQ(value, GL_DEPTH24_STENCIL8);
    buffer.unbind();
    // A render buffer ignores texture state; nothing reaches GL.
    buffer.setTextureState(TextureState());
}

TEST_F(TextureTest, CompressedFormatsAllocateNothingAndSetNoSwizzle)
{
    Texture2D flat;
    // Compressed formats leave level 0 without storage (width 0) while the sampler state is still
    // applied.
    flat.create(8, 8, FormatDXT1);
    flat.bind();
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    flat.unbind();

    TextureCube cube;
    cube.create(8, 8, FormatDXT5);
    cube.bind();
    // The same holds on every cube face.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(levelParameter(cubeFaceTarget(face), 0, GL_TEXTURE_WIDTH), 0);
    cube.unbind();
}

TEST_F(TextureTest, SecondApplyOfTheSameStateSendsOnlySwizzlesAndCompareMode)
{
    Texture2D texture;
    texture.create(4, 4, FormatRed8);
    // Starts from the state create produced, so only the two edited fields differ from the cache.
    TextureState state = texture.state();
    state.magFilter = FilterNearest;
    state.wrapS = WrapMirroredRepeat;
    texture.bind();
    texture.setTextureState(state);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);

    // Change GL behind the cache's back: what is sent again is restored,
    // what is compared with the cache is not.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ZERO);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // Mag filter and wrap are compared with the cache, found equal and not sent, so GL keeps
    // LINEAR and REPEAT; swizzle and compare mode are sent again, restoring ONE (Red8's alpha) and
    // NONE.
    texture.setTextureState(state);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A), GL_ONE);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_NONE);
    texture.unbind();
    // The cache ends equal to the requested state even though GL disagrees on the two skipped
    // fields.
    EXPECT_EQ(texture.state(), state);
}

TEST_F(TextureTest, UploadsReadBackPerKind)
{
    const std::vector<unsigned char> line = {1, 2, 3, 4, 5, 6, 7, 8};
    Texture1D texture1D;
    texture1D.create(8, FormatRed8);
    texture1D.bind();
    // Eight Red8 texels, one byte each, read back unchanged.
    texture1D.uploadData(line.data());
    std::vector<unsigned char> back(8);
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RED, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, line);
    texture1D.unbind();

    // 2 x 2 x 2 texels at two bytes per RedGreen88 texel is 16 bytes; values 0, 10, ..., 150 all
    // fit in a byte.
    std::vector<unsigned char> block(2 * 2 * 2 * 2);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 10);
    Texture3D texture3D;
    texture3D.create(2, 2, 2, FormatRedGreen88);
    texture3D.bind();
    texture3D.uploadData(block.data());
    // Zeroed and resized first so a short read shows up as a mismatch.
    back.assign(block.size(), 0);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RG, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, block);
    texture3D.unbind();

    const std::vector<unsigned char> face = {9, 8, 7, 6};
    TextureCube cube;
    cube.create(1, 1, FormatRGBA8888);
    cube.bind();
    // The second argument picks the face; index 3 is expected to land on the negative-X face and
    // not on positive X.
    cube.uploadData(face.data(), 3);
    back.assign(4, 0);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, face);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_NE(back, face);
    cube.unbind();
}

TEST_F(TextureTest, GenerateMipMapsFillsTheChain)
{
    Texture2D texture;
    texture.create(4, 4, FormatRGBA8888);
    // 4 x 4 texels at 4 bytes each is 64 bytes, all 0x80.
    std::vector<unsigned char> pixels(4 * 4 * 4, 0x80);
    texture.bind();
    texture.uploadData(pixels.data());
    // Before generation only level 0 has storage, so level 2 reports width 0.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH), 0);
    texture.unbind();
    // Called while nothing is bound; the texture is bound again afterwards only to query levels.
    texture.generateMipMaps();
    texture.bind();
    // A 4-wide chain halves to 2 at level 1 and 1 at level 2.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH), 1);
    texture.unbind();
}

TEST_F(TextureTest, LastReleaseDeletesTheGLObject)
{
    GLuint texture = 0, buffer = 0;
    {
        Ref<Texture2D> image(new Texture2D);
        image->create(2, 2, FormatRGBA8888);
        // The raw names are kept because the objects are gone once the scope ends.
        texture = image->handle();
        Ref<RenderBuffer> depth(new RenderBuffer);
        depth->create(2, 2, FormatDepth24);
        buffer = depth->handle();
        EXPECT_TRUE(glIsTexture(texture));
        EXPECT_TRUE(glIsRenderbuffer(buffer));
    }
    // Leaving the scope drops the last Ref to each, which must delete both GL names.
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsRenderbuffer(buffer));
}

TEST_F(TextureTest, RecreatingReplacesTheGLObjectAndItsCache)
{
    Texture2D texture;
    texture.create(2, 2, FormatRed8);
    GLuint first = texture.handle();
    // A second create on the same object must delete the first GL name.
    texture.create(4, 2, FormatRGBA8888);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(texture.width(), 4);
    texture.bind();
    // GL_ALPHA is the RGBA8888 swizzle, not the one left from the Red8 create, so the cache was
    // reset with the object.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A), GL_ALPHA);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
    texture.unbind();
}

// Kept apart: it is the one test here that expects GL error lines.
TEST(TextureErrors, FormatNoneIsReportedAndNothingCrashes)
{
    // Its own context and log, so the fixture's TearDown check for an empty log does not apply.
    GLTestContext ctx;
    ASSERT_TRUE(ctx.ready());
    TestLog log;
    Texture1D texture;
    EXPECT_EQ(texture.format(), FormatNone);
    // create reports true even for FormatNone; the failure shows only as a logged GL error.
    EXPECT_TRUE(texture.create(4, FormatNone));
    // The log line carries the source file and function before the error name; the text is printed
    // on failure.
    EXPECT_NE(log.text().find("src/rend/Texture1D Texture1D::create  +"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" : GL_INVALID_"), std::string::npos);
}

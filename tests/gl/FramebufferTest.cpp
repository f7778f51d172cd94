// Framebuffers against the real driver: attachment names, every texture
// kind, the draw-buffer list, the size rule and the status report lines.
#include "rend/Framebuffer.h"
#include "rend/RenderBuffer.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"
#include "rend/Texture3D.h"
#include "rend/TextureCube.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Builds a T with the sizes first and the format last, e.g. make<Texture3D>(FormatRGBA8888, 8, 8,
// 4) calls create(8, 8, 4, FormatRGBA8888), and returns it as a Ref<Texture>. The result of create
// is not checked, so a failed creation only shows in later expectations.
template <class T, class... Sizes>
Ref<Texture> make(int format, Sizes... sizes)
{
    Ref<T> texture(new T);
    texture->create(sizes..., format);
    return Ref<Texture>(texture);
}

// Reads a parameter of one attachment of the framebuffer bound to the draw target, so callers bind
// first with Framebuffer::bind. A glGet that raises an error writes nothing, so -1 comes back.
GLint attachmentParameter(GLenum attachment, GLenum name)
{
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, name, &value);
    return value;
}

// Same pattern for global integer state: -1 remains if the query is rejected.
GLint integer(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

class FramebufferTest : public ::testing::Test {
protected:
    // Every test using this fixture needs a current GL context. An ASSERT in SetUp keeps the test
    // body from running without one.
    void SetUp() override { ASSERT_TRUE(ctx.ready()); }
    GLTestContext ctx;
    TestLog log;
};

} // namespace

TEST(FramebufferNames, AttachmentPointsByName)
{
    // Position in this list is the index expected back: color0..color7 are 0..7, then depth is 8,
    // stencil 9 and depth_stencil 10.
    const char* names[] = {"color0", "color1", "color2", "color3", "color4", "color5",
                           "color6", "color7", "depth", "stencil", "depth_stencil"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(findAttachmentPoint(names[i]), i);
        EXPECT_NE(attachmentEnum(i), 0u);
    }
    EXPECT_EQ(attachmentEnum(2), static_cast<GLenum>(GL_COLOR_ATTACHMENT2));
    EXPECT_EQ(attachmentEnum(10), static_cast<GLenum>(GL_DEPTH_STENCIL_ATTACHMENT));
    // Matching is exact and case-sensitive. Every miss, including an empty string and a null
    // pointer, gives 11, one past the last index.
    for (const char* unknown : {"color8", "Color0", "depth-stencil", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(findAttachmentPoint(unknown), 11);
    // Index 11 is past the end of the 11-entry table, and attachmentEnum answers it with
    // OUTSIDE_TABLE rather than a GL enum.
    EXPECT_EQ(attachmentEnum(11), OUTSIDE_TABLE);
}

TEST(FramebufferNames, StatusReportLines)
{
    TestLog log;
    // The multisample and layer-target statuses have no text of their own, so they are expected to
    // fall through to the unknown-error line.
    const struct {
        GLenum status;
        const char* text;
    } cases[] = {
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, " : GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, " : GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, " : GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, " : GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER"},
        {GL_FRAMEBUFFER_UNSUPPORTED, " : GL_FRAMEBUFFER_UNSUPPORTED"},
        {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, " : UNKNOWN FRAMEBUFFER ERROR"},
        {GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, " : UNKNOWN FRAMEBUFFER ERROR"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        reportFramebufferStatus(c.status);
        // __LINE__ here is one past the reportFramebufferStatus call above. Subtracting one gives
        // the call's own line, which the report is expected to carry after the '+'.
        expected.push_back("tests/gl/FramebufferTest Framebuffer::create  +" + std::to_string(__LINE__ - 1) + c.text);
    }
    // A complete status adds no line, so the log must hold only the seven lines collected in the
    // loop.
    reportFramebufferStatus(GL_FRAMEBUFFER_COMPLETE);
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(FramebufferTest, Color0AndColor2DrawInSlotOrder)
{
    Ref<Framebuffer> framebuffer(new Framebuffer);
    // Attached out of order: the list follows the slots.
    framebuffer->setAttachment(AttachColor0 + 2, make<Texture2D>(FormatRGBA8888, 16, 8));
    framebuffer->setAttachment(AttachDepth, make<RenderBuffer>(FormatDepth24, 16, 8));
    framebuffer->setAttachment(AttachColor0, make<Texture2D>(FormatRGBA8888, 16, 8));
    ASSERT_TRUE(framebuffer->create());
    // Two colour slots give two draw buffers; the depth render buffer takes no place in the list.
    ASSERT_EQ(framebuffer->drawBufferCount(), 2);
    EXPECT_EQ(framebuffer->drawBuffers()[0], static_cast<GLenum>(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(framebuffer->drawBuffers()[1], static_cast<GLenum>(GL_COLOR_ATTACHMENT2));

    framebuffer->bind();
    // bind() targets the draw framebuffer and applies the list. GL_DRAW_BUFFER0 and 1 mirror
    // drawBuffers(), and the third entry is GL_NONE.
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer->handle()));
    EXPECT_EQ(integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(integer(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(integer(GL_DRAW_BUFFER2), GL_NONE);

    // Clearing draws into both attachments.
    const float colour[] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Draw buffer index 1 is GL_COLOR_ATTACHMENT2 in this list, so the green lands in the texture
    // of slot 2, which is read back below.
    glClearBufferfv(GL_COLOR, 1, colour);
    framebuffer->unbind();
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    // unbind() returns to the window, whose draw buffer is GL_BACK.
    EXPECT_EQ(integer(GL_DRAW_BUFFER0), GL_BACK);
    std::array<unsigned char, 4> pixel{};
    framebuffer->attachment(2).texture->bind();
    std::vector<unsigned char> image(16 * 8 * 4);
    // Reads the whole 16 x 8 level as RGBA bytes; only the first texel is compared.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    std::copy_n(image.begin(), 4, pixel.begin());
    EXPECT_EQ(pixel, (std::array<unsigned char, 4>{0, 255, 0, 255}));
    framebuffer->attachment(2).texture->unbind();
    // An empty log means the create, bind and unbind above reported nothing.
    EXPECT_EQ(log.text(), "");
}

TEST_F(FramebufferTest, DepthOnlyDrawsAndReadsNothing)
{
    Framebuffer framebuffer;
    framebuffer.setAttachment(AttachDepth, make<Texture2D>(FormatDepth24, 32, 32));
    ASSERT_TRUE(framebuffer.create());
    // With only a depth slot the draw-buffer list is empty.
    EXPECT_EQ(framebuffer.drawBufferCount(), 0);
    // Binding to GL_FRAMEBUFFER sets both the draw and read targets. The two queries below
    // therefore show the draw and read buffers stored in the object itself, both GL_NONE.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.handle());
    EXPECT_EQ(integer(GL_DRAW_BUFFER0), GL_NONE);
    EXPECT_EQ(integer(GL_READ_BUFFER), GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // bind() touches only the draw target, as the read binding staying 0 shows below.
    framebuffer.bind();
    EXPECT_EQ(integer(GL_DRAW_BUFFER0), GL_NONE);
    // The read side stays on the window.
    EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_READ_BUFFER), GL_BACK);
    framebuffer.unbind();
    EXPECT_EQ(log.text(), "");
}

TEST_F(FramebufferTest, EveryKindAttachesAndTheLowestSlotGivesTheSize)
{
    // Shared textures are made once, outside the table. layeredCube is a depth cube kept for the
    // layered attachment at the end.
    Ref<Texture> volume = make<Texture3D>(FormatRGBA8888, 8, 8, 4);
    Ref<Texture> cube = make<TextureCube>(FormatRGBA8888, 16, 16);
    Ref<Texture> layeredCube = make<TextureCube>(FormatDepth24, 16, 16);

    const struct {
        const char* what;
        Ref<Texture> texture;
        int layer;
        int width, height;
        GLenum objectType;
    } cases[] = {
        {"1D", make<Texture1D>(FormatRGBA8888, 24), 0, 24, 1, GL_TEXTURE},
        {"2D", make<Texture2D>(FormatRGBA8888, 20, 10), 0, 20, 10, GL_TEXTURE},
        {"3D layer 2", volume, 2, 8, 8, GL_TEXTURE},
        {"cube face -X", cube, 3, 16, 16, GL_TEXTURE},
        {"render buffer", make<RenderBuffer>(FormatRGBA8888, 12, 6), 0, 12, 6, GL_RENDERBUFFER},
    };
    for (const auto& c : cases) {
        Framebuffer framebuffer;
        // Slot 1 is the lowest slot in use, so its texture sets the framebuffer's size. A 1D
        // texture counts as height 1.
        framebuffer.setAttachment(AttachColor0 + 1, c.texture);
        // The layer argument picks slice 2 of the 3D texture and face 3 of the cube. The test
        // expects face 3 to be GL_TEXTURE_CUBE_MAP_NEGATIVE_X. The other kinds get 0.
        framebuffer.setAttachmentLevel(AttachColor0 + 1, 0, c.layer);
        // A bigger texture in a higher slot does not set the size.
        framebuffer.setAttachment(AttachColor0 + 5, make<Texture2D>(FormatRGBA8888, 64, 64));
        ASSERT_TRUE(framebuffer.create()) << c.what;
        EXPECT_EQ(framebuffer.width(), c.width) << c.what;
        EXPECT_EQ(framebuffer.height(), c.height) << c.what;
        framebuffer.bind();
        // Render buffers report GL_RENDERBUFFER and every texture kind reports GL_TEXTURE. The
        // reported name must equal the object's own handle.
        EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
                  static_cast<GLint>(c.objectType))
            << c.what;
        EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                  static_cast<GLint>(c.texture->handle()));
        if (c.texture->kind() == KindTexture3D) {
            EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER), 2);
        }
        if (c.texture->kind() == KindTextureCube) {
            EXPECT_EQ(attachmentParameter(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE),
                      GL_TEXTURE_CUBE_MAP_NEGATIVE_X);
        }
        framebuffer.unbind();
    }

    // All six faces at once.
    Framebuffer layered;
    layered.setAttachment(AttachDepth, layeredCube);
    // Layer -1 attaches the cube as a whole, which GL reports as a layered attachment.
    layered.setAttachmentLevel(AttachDepth, 0, -1);
    ASSERT_TRUE(layered.create());
    layered.bind();
    EXPECT_EQ(attachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_LAYERED), GL_TRUE);
    layered.unbind();
    EXPECT_EQ(log.text(), "");
}

TEST_F(FramebufferTest, IndexElevenChangesNothing)
{
    Framebuffer framebuffer;
    Ref<Texture> texture = make<Texture2D>(FormatRGBA8888, 4, 4);
    framebuffer.setAttachment(AttachColor0, texture);
    framebuffer.setAttachmentLevel(AttachColor0, 0, 0);
    // Indices 11 and -1 lie outside the 11 slots. These calls, and the level call on 11, leave
    // every slot as it was.
    framebuffer.setAttachment(11, texture);
    framebuffer.setAttachment(-1, texture);
    framebuffer.setAttachmentLevel(11, 3, 3);
    // Two references: the local Ref and slot 0. The ignored calls took none.
    EXPECT_EQ(texture->referenceCount(), 2);
    for (int i = 1; i < 11; ++i)
        EXPECT_FALSE(framebuffer.attachment(i).texture);
    ASSERT_TRUE(framebuffer.create());
    // Only slot 0 is filled, so there is one draw buffer.
    EXPECT_EQ(framebuffer.drawBufferCount(), 1);
}

TEST_F(FramebufferTest, IncompleteFramebuffersReportTheirStatus)
{
    Ref<Texture> layeredCube = make<TextureCube>(FormatRGBA8888, 8, 8);
    const struct {
        const char* what;
        std::vector<std::pair<int, Ref<Texture>>> attachments;
        int layer0;
        const char* line;
    } cases[] = {
        {"nothing attached", {}, 0, " : GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
        {"depth texture as colour", {{AttachColor0, make<Texture2D>(FormatDepth24, 8, 8)}}, 0,
         " : GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {"texture without storage", {{AttachColor0, make<Texture2D>(FormatDXT1, 8, 8)}}, 0,
         " : GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {"layered next to a plain layer",
         {{AttachColor0, layeredCube}, {AttachColor0 + 1, make<Texture2D>(FormatRGBA8888, 8, 8)}}, -1,
         " : UNKNOWN FRAMEBUFFER ERROR"},
        {"separate depth and stencil buffers",
         {{AttachDepth, make<RenderBuffer>(FormatDepth24, 8, 8)},
          {AttachStencil, make<RenderBuffer>(FormatDepthStencil248, 8, 8)}},
         0, " : GL_FRAMEBUFFER_UNSUPPORTED"},
    };
    for (const auto& c : cases) {
        // Each case gets its own log, so its lines are counted alone.
        TestLog caseLog;
        Framebuffer framebuffer;
        for (const auto& [point, texture] : c.attachments)
            framebuffer.setAttachment(point, texture);
        // Called in every case, even when slot 0 is empty. Only the layered-cube case passes -1.
        framebuffer.setAttachmentLevel(AttachColor0, 0, c.layer0);
        EXPECT_FALSE(framebuffer.create()) << c.what;
        // A failed create leaves neither a GL object nor a draw-buffer list behind.
        EXPECT_EQ(framebuffer.handle(), 0u);
        EXPECT_EQ(framebuffer.drawBufferCount(), 0);
        const std::vector<std::string> lines = caseLog.lines();
        ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << caseLog.text();
        // rfind at position 0 matches only at the start, so this checks the prefix that names the
        // source file and function.
        EXPECT_EQ(lines[0].rfind("src/rend/Framebuffer Framebuffer::create  +", 0), 0u) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(c.line)) << c.what << ": " << lines[0];
    }
}

TEST_F(FramebufferTest, DestroyReleasesAttachmentsAndTheGLObject)
{
    Ref<Texture> texture = make<Texture2D>(FormatRGBA8888, 4, 4);
    GLuint name = 0;
    {
        Framebuffer framebuffer;
        framebuffer.setAttachment(AttachColor0, texture);
        ASSERT_TRUE(framebuffer.create());
        name = framebuffer.handle();
        EXPECT_TRUE(glIsFramebuffer(name));
        // While the texture is attached, the framebuffer holds one reference besides the local
        // Ref.
        EXPECT_EQ(texture->referenceCount(), 2);
        // destroy() deletes the GL object and drops the attachments. The same object can then be
        // filled and created again, as below.
        framebuffer.destroy();
        EXPECT_FALSE(glIsFramebuffer(name));
        EXPECT_EQ(texture->referenceCount(), 1);
        EXPECT_EQ(framebuffer.handle(), 0u);
        framebuffer.setAttachment(AttachColor0, texture);
        ASSERT_TRUE(framebuffer.create());
        name = framebuffer.handle();
    }
    // Leaving the scope deletes the second GL object and releases the texture too.
    EXPECT_FALSE(glIsFramebuffer(name));
    EXPECT_EQ(texture->referenceCount(), 1);
    EXPECT_EQ(log.text(), "");
}

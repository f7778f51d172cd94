// The Device's bindings, matrices, clears, draws and reset against the real
// driver, read back with glGet* and glReadPixels.
#include "rend/BufferObject.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/SamplerSet.h"
#include "rend/ScreenQuad.h"
#include "rend/Texture2D.h"
#include "rend/VertexArrayObject.h"

#include "DeviceFixture.h"
#include "GLRecorder.h"
#include "ProgramLinking.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstring>

namespace {

using Calls = std::vector<std::string>;

// Builds the expected text of one recorded call from its name and numeric arguments through
// callText, in the same form that GLEWShim::calls() and DeviceTrace::take() are compared against
// below; GL enums and handles are passed as doubles for that reason.
std::string call(const char* function, std::initializer_list<double> arguments)
{
    return callText(function, arguments);
}

// The screen quad (1, 1), (0, 1), (1, 0), (0, 0) made from the vertex
// number, so no vertex buffer is needed; ProjectionMatrix places it.
const char* QUAD_VERTEX = R"(#version 330 core
uniform mat4 ProjectionMatrix;
out vec2 uv;
void main()
{
    vec2 corners[4] = vec2[4](vec2(1.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(0.0, 0.0));
    uv = corners[gl_VertexID % 4];
    gl_Position = ProjectionMatrix * vec4(uv, 0.0, 1.0);
}
)";

// The texture's colour, scaled by the ViewNormalMatrix.
const char* QUAD_FRAGMENT = R"(#version 330 core
uniform sampler2D source;
uniform mat3 ViewNormalMatrix;
in vec2 uv;
out vec4 colour;
void main()
{
    vec4 texel = texture(source, uv);
    colour = vec4(ViewNormalMatrix * texel.rgb, texel.a);
}
)";

// Uses every standard matrix and three attributes.
const char* MATRICES_VERTEX = R"(#version 330 core
uniform mat4 ProjectionMatrix;
uniform mat4 ProjectionMatrixInverse;
uniform mat4 ModelViewMatrix;
uniform mat4 TextureMatrix;
uniform mat4 ShadowMatrix;
uniform mat4 WorldMatrix;
uniform mat3 ViewNormalMatrix;
uniform mat3 NormalMatrix;
in vec3 POSITION;
in vec3 NORMAL;
in vec2 TEXCOORD;
out vec4 value;
void main()
{
    value = ProjectionMatrix * ProjectionMatrixInverse * ModelViewMatrix * TextureMatrix * ShadowMatrix *
            WorldMatrix * vec4(ViewNormalMatrix * NormalMatrix * NORMAL, TEXCOORD.x);
    gl_Position = vec4(POSITION, 1.0);
}
)";

// Passes the interpolated value straight out, so whatever MATRICES_VERTEX or BUFFER_VERTEX
// computes is what reaches the target.
const char* PLAIN_FRAGMENT = R"(#version 330 core
in vec4 value;
out vec4 colour;
void main() { colour = value; }
)";

// Declares two sampler uniforms so the linked program's sampler map holds two entries; the
// setSampler test needs the second one on a unit other than 0.
const char* TWO_SAMPLERS_FRAGMENT = R"(#version 330 core
uniform sampler2D first;
uniform sampler2D second;
out vec4 colour;
void main() { colour = texture(first, vec2(0.5)) + texture(second, vec2(0.5)); }
)";

// Constant white output, used where only coverage matters and no texture or matrix should affect
// the result.
const char* WHITE_FRAGMENT = R"(#version 330 core
out vec4 colour;
void main() { colour = vec4(1.0); }
)";

// Position and colour from a vertex buffer; the colour is stored as bytes.
const char* BUFFER_VERTEX = R"(#version 330 core
in vec2 POSITION;
in vec4 COLOR;
out vec4 value;
void main()
{
    value = COLOR;
    gl_Position = vec4(POSITION, 0.0, 1.0);
}
)";

// Declares no attributes and no standard matrices, so switching to a program built on it uploads
// nothing and enables no attribute array.
const char* NO_INPUT_VERTEX = R"(#version 330 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";

// The screen quad's unit square stretched over the whole target.
const char* UNIT_SQUARE_VERTEX = R"(#version 330 core
in vec2 POSITION;
void main() { gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0); }
)";

// A quarter grey into each of two draw buffers.
const char* TWO_OUTPUTS_FRAGMENT = R"(#version 330 core
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
void main() { first = vec4(0.25); second = vec4(0.25); }
)";

// Creates a square size-by-size texture; EXPECT rather than ASSERT lets a failed create be
// reported while the object is still returned to the caller.
Ref<Texture2D> texture(int size, int format = FormatRGBA8888)
{
    Ref<Texture2D> result(new Texture2D());
    EXPECT_TRUE(result->create(size, size, format));
    return result;
}

// Builds a framebuffer with the colour texture at AttachColor0 and, only when one is given, a
// depth-stencil attachment; an empty depthStencil reference leaves the framebuffer colour-only.
Ref<Framebuffer> target(const Ref<Texture>& colour, const Ref<Texture>& depthStencil = Ref<Texture>())
{
    Ref<Framebuffer> framebuffer(new Framebuffer());
    framebuffer->setAttachment(AttachColor0, colour);
    if (depthStencil)
        framebuffer->setAttachment(AttachDepthStencil, depthStencil);
    EXPECT_TRUE(framebuffer->create());
    return framebuffer;
}

// Reads one pixel of the given attachment as RGBA bytes, saving and restoring the read framebuffer
// binding so the Device's own bindings are left as the test set them. Returning ints makes
// failures print numbers rather than characters.
std::array<int, 4> pixel(const Ref<Framebuffer>& framebuffer, int x, int y, GLenum attachment = GL_COLOR_ATTACHMENT0)
{
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer->handle());
    glReadBuffer(attachment);
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Reads a four-value query such as GL_VIEWPORT or GL_SCISSOR_BOX, which come back as x, y, width,
// height.
std::array<GLint, 4> integers4(GLenum name)
{
    std::array<GLint, 4> values{};
    glGetIntegerv(name, values.data());
    return values;
}

// Starts from -1 so a query that writes nothing cannot pass against an expected 0.
GLint integer(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Leaves the given unit active as a side effect; callers query units one at a time, so the last
// one asked stays active.
GLint boundTexture2D(int unit)
{
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    return integer(GL_TEXTURE_BINDING_2D);
}

// Row-major matrices as the Device stores them; GL gets their transpose.
const float MAP_UNIT_SQUARE[16] = {2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1};
// Diagonal 1, 0.5, 1 scales only the green channel by half; being symmetric, it reads the same
// whether GL sees it as stored or transposed. The MAP_UNIT_SQUARE rows above send x to 2x - 1 and
// y to 2y - 1, turning the quad's 0..1 corners into the full -1..1 clip range.
const float HALF_GREEN[9] = {1, 0, 0, 0, 0.5f, 0, 0, 0, 1};

// Supplies the device and log members the tests use; every test that ends by checking log.lines()
// expects the Device to have reported nothing.
class DeviceTest : public DeviceFixture {};

} // namespace

// A fresh Device has a non-zero default vertex array bound, face culling on, and 16-bit indices;
// destroying it must unbind that array and log nothing.
TEST_F(DeviceTest, ConstructionBindsADefaultVertexArrayAndCulls)
{
    ASSERT_TRUE(device->defaultVertexArrayObject());
    EXPECT_NE(device->defaultVertexArrayObject()->name(), 0u);
    EXPECT_EQ(GLuint(integer(GL_VERTEX_ARRAY_BINDING)), device->defaultVertexArrayObject()->name());
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    ASSERT_NE(vendor, nullptr);
    // The flag must be true exactly when the vendor string lacks the substring "NVIDIA".
    EXPECT_EQ(device->driverFacts().nonNvidiaVendor, std::strstr(vendor, "NVIDIA") == nullptr);
    EXPECT_EQ(device->indexType(), GLenum(GL_UNSIGNED_SHORT));
    EXPECT_EQ(device->indexSize(), 2);

    // reset() here destroys the Device through its owning pointer; it is not resetDevice().
    device.reset();
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(DeviceTest, FullScreenQuadThroughTheDeviceReadsBackItsColour)
{
    Ref<Texture2D> sourceTexture = texture(4);
    Ref<Framebuffer> source = target(sourceTexture);
    Ref<Texture2D> resultTexture = texture(16);
    Ref<Framebuffer> result = target(resultTexture);

    device->setFramebuffer(source);
    const float colour[4] = {0.2f, 0.8f, 0.4f, 1.0f};
    device->clearColorBuffer(0, colour);

    // linkedProgram is expected to succeed here; the sampler lookup below relies on the program
    // having a "source" entry.
    Ref<Program> quad = linkedProgram(QUAD_VERTEX, QUAD_FRAGMENT, "quad");
    // Set before the program: the projection reaches it as a per-pass matrix.
    device->setMatrix4(UniformProjectionMatrix, MAP_UNIT_SQUARE);
    device->setFramebuffer(result);
    device->setProgram(quad);
    // Set after the program: uploaded at once because the program uses it.
    device->setMatrix3(UniformViewNormalMatrix, HALF_GREEN);
    Ref<SamplerSet> samplers(new SamplerSet());
    // Binds the source texture on whatever unit the program assigned to its "source" uniform, not
    // on a fixed unit.
    samplers->add(sourceTexture, quad->samplers().at("source").unit);
    device->setSamplerSet(samplers);
    // With no vertex buffer, the default vertex array is what is bound; the vertex shader takes
    // its corners from gl_VertexID, so the four-vertex strip covers the target.
    device->drawArrays(PrimitiveTriangleStrip, 0, 4);

    // Corners and an interior point of the 16x16 target must all show the scaled colour, which
    // shows the quad covers the whole target; the 4x4 source is uniform, so any uv gives the same
    // texel.
    for (auto [x, y] : {std::pair{0, 0}, {15, 15}, {7, 9}, {15, 0}})
        EXPECT_EQ(pixel(result, x, y), (std::array<int, 4>{51, 102, 102, 255})) << x << "," << y;
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// Byte offsets of indexed draws. Worked: first index 2 times the 2-byte index size gives offset 4,
// which is the last argument recorded for both draw calls.
TEST_F(DeviceTest, IndexedDrawsOffsetTheFirstIndexByTheIndexSize)
{
    Ref<Texture2D> colourTexture = texture(8);
    Ref<Framebuffer> result = target(colourTexture);
    // A 1x1 texture cleared to white through its own framebuffer, so the quad draws white wherever
    // it covers.
    Ref<Texture2D> white = texture(1);
    device->setFramebuffer(target(white));
    const float one[4] = {1, 1, 1, 1};
    device->clearColorBuffer(0, one);
    device->setFramebuffer(result);

    // The default vertex array is bound: an element buffer bound now is its.
    // Indices 0-3 sit behind two that would draw nothing useful.
    const uint16_t indices[] = {7, 7, 0, 1, 2, 3};
    // A raw GL element buffer, bound while the Device's default vertex array is current.
    GLuint elements = 0;
    glGenBuffers(1, &elements);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);

    Ref<Program> quad = linkedProgram(QUAD_VERTEX, QUAD_FRAGMENT, "quad");
    device->setMatrix4(UniformProjectionMatrix, MAP_UNIT_SQUARE);
    device->setProgram(quad);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    device->setMatrix3(UniformViewNormalMatrix, identity);
    device->setSampler("source", white);

    // From here the recorder keeps GL calls, so the expected list below covers only the clears and
    // draws made after this line; the two refused draws add nothing to it.
    GLEWShim shim;
    const float black[4] = {0, 0, 0, 0};
    device->clearColorBuffer(0, black);
    // Range 0..3, four indices, starting at index 2: the strip uses indices 0, 1, 2, 3 and skips
    // the two 7s.
    device->drawRangeElements(PrimitiveTriangleStrip, 0, 3, 4, 2);
    // (3,3) lies inside the 8x8 target, which the quad fills.
    EXPECT_EQ(pixel(result, 3, 3), (std::array<int, 4>{255, 255, 255, 255}));

    device->clearColorBuffer(0, black);
    // Four indices from first index 2 with three instances; the recorded call carries offset 4 and
    // instance count 3.
    device->drawElementsInstanced(PrimitiveTriangleStrip, 4, 2, 3);
    EXPECT_EQ(pixel(result, 6, 1), (std::array<int, 4>{255, 255, 255, 255}));

    // A negative first index is refused rather than turned into a wild offset.
    device->drawRangeElements(PrimitiveTriangles, 0, 3, 3, -1);
    device->drawElementsInstanced(PrimitiveTriangles, 3, -2, 2);
    EXPECT_TRUE(log.contains("Device::drawRangeElements: negative first index -1"));
    EXPECT_TRUE(log.contains("Device::drawElementsInstanced: negative first index -2"));

    // The clears come through glClearBufferfv with buffer 0 and four zero channels; the index type
    // is GL_UNSIGNED_SHORT because the default vertex array is bound.
    EXPECT_EQ(GLEWShim::calls(),
              (Calls{call("glClearBufferfv", {GL_COLOR, 0, 0, 0, 0, 0}),
                     call("glDrawRangeElements", {GL_TRIANGLE_STRIP, 0, 3, 4, GL_UNSIGNED_SHORT, 4}),
                     call("glClearBufferfv", {GL_COLOR, 0, 0, 0, 0, 0}),
                     call("glDrawElementsInstanced", {GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, 4, 3})}));
    // The test owns this raw buffer, so it deletes it itself.
    glDeleteBuffers(1, &elements);
}

// Binding a framebuffer sets viewport and scissor to its size, 8x8 for the small target and 32x32
// for the large one.
TEST_F(DeviceTest, FramebufferBindingSetsViewportAndScissor)
{
    Ref<Framebuffer> small = target(texture(8));
    Ref<Framebuffer> large = target(texture(32));

    device->setFramebuffer(small);
    EXPECT_EQ(GLuint(integer(GL_DRAW_FRAMEBUFFER_BINDING)), small->handle());
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 8, 8}));
    EXPECT_EQ(integers4(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 0, 8, 8}));

    // The same framebuffer again is unbound and bound again.
    {
        // The trace keeps Device-level calls only while it lives, so its scope limits what take()
        // returns.
        DeviceTrace trace(*device);
        device->setFramebuffer(small);
        // Four entries: unbind and bind of the same handle, then viewport and scissor to the full
        // 8x8.
        EXPECT_EQ(trace.take(), (Calls{call("Framebuffer::unbind", {double(small->handle())}),
                                      call("Framebuffer::bind", {double(small->handle())}),
                                      call("glViewport", {0, 0, 8, 8}), call("glScissor", {0, 0, 8, 8})}));
    }

    // A larger target widens the viewport to 32x32, so sizes come from the bound framebuffer, not
    // from a fixed value.
    device->setFramebuffer(large);
    EXPECT_EQ(GLuint(integer(GL_DRAW_FRAMEBUFFER_BINDING)), large->handle());
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 32, 32}));

    // An empty reference leaves the window's buffer bound and the viewport alone.
    device->setFramebuffer(Ref<Framebuffer>());
    // Draw framebuffer 0 is the window's buffer; the viewport keeps the 32x32 of the last
    // framebuffer.
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 32, 32}));
    // The empty reference also clears the Device's current framebuffer.
    EXPECT_FALSE(device->currentFramebuffer());
}

// setBackbuffer does nothing while no framebuffer is current; with one current, it rebinds the
// window's buffer to draw and read from GL_BACK and sizes viewport and scissor to the given width
// and height.
TEST_F(DeviceTest, BackbufferOnlyActsWhenAFramebufferIsCurrent)
{
    // Distinct odd values make any write by setBackbuffer visible in the queries below.
    glViewport(1, 2, 3, 4);
    glScissor(5, 6, 7, 8);
    DeviceTrace trace(*device);
    device->setBackbuffer(64, 64);
    // No recorded call at all, not merely unchanged state.
    EXPECT_EQ(trace.take(), Calls{});
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{1, 2, 3, 4}));
    EXPECT_EQ(integers4(GL_SCISSOR_BOX), (std::array<GLint, 4>{5, 6, 7, 8}));

    Ref<Framebuffer> offscreen = target(texture(8));
    device->setFramebuffer(offscreen);
    // 40 by 30 is deliberately not square, so width and height cannot be swapped unnoticed.
    device->setBackbuffer(40, 30);
    EXPECT_FALSE(device->currentFramebuffer());
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(integer(GL_READ_BUFFER), GL_BACK);
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 40, 30}));
    EXPECT_EQ(integers4(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 0, 40, 30}));
    // The framebuffer is no longer held by the device.
    EXPECT_EQ(offscreen->referenceCount(), 1);
}

// Both clear paths, the clear-value setters with clear() and the per-buffer calls, must land in
// the colour and the packed depth-stencil attachments.
TEST_F(DeviceTest, ClearsReachTheirBuffers)
{
    Ref<Texture2D> colour = texture(4);
    Ref<Texture2D> depthStencil = texture(4, FormatDepthStencil248);
    Ref<Framebuffer> framebuffer = target(colour, depthStencil);
    device->setFramebuffer(framebuffer);
    // Reads the packed 24-bit depth and 8-bit stencil at one pixel: the upper 24 bits divided by
    // 0xFFFFFF give depth in 0..1, the low 8 bits are the stencil. The read binding is restored
    // afterwards.
    auto depthAndStencil = [&]() {
        GLint previous = integer(GL_READ_FRAMEBUFFER_BINDING);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer->handle());
        GLuint packed = 0;
        glReadPixels(1, 1, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &packed);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        return std::pair{double(packed >> 8) / 0xFFFFFF, int(packed & 0xFF)};
    };

    device->setClearColor(1.0f, 0.0f, 0.5f, 1.0f);
    device->setClearDepth(0.25);
    device->setClearStencil(7);
    device->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Red 1 gives 255, blue 0.5 gives 127.5, which rounds to 128, and alpha 1 gives 255.
    EXPECT_EQ(pixel(framebuffer, 2, 2), (std::array<int, 4>{255, 0, 128, 255}));
    auto [depth, stencil] = depthAndStencil();
    // The tolerance covers the 24-bit depth quantisation, about 6e-8 per step.
    EXPECT_NEAR(depth, 0.25, 1e-6);
    EXPECT_EQ(stencil, 7);

    const float green[4] = {0, 1, 0, 0};
    // Alpha 0 in the clear colour shows the per-buffer clear writes all four channels as given.
    device->clearColorBuffer(0, green);
    // Depth and stencil are cleared together here, and the read-back must show both new values.
    device->clearDepthStencilBuffer(0.75f, 3);
    EXPECT_EQ(pixel(framebuffer, 0, 3), (std::array<int, 4>{0, 255, 0, 0}));
    std::tie(depth, stencil) = depthAndStencil();
    EXPECT_NEAR(depth, 0.75, 1e-6);
    EXPECT_EQ(stencil, 3);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// Switching programs uploads the stored matrices the new program uses, disables the previous
// program's attribute arrays, and obeys the switching lock. The refusals elsewhere put the 4x4
// slots at 0-10 and the 3x3 slots at 11-14.
TEST_F(DeviceTest, ProgramSwitchingDisablesAttributesAndUploadsPerPassMatrices)
{
    Ref<Program> matrices = linkedProgram(MATRICES_VERTEX, PLAIN_FRAGMENT, "matrices");
    Ref<Program> other = linkedProgram(NO_INPUT_VERTEX, WHITE_FRAGMENT, "other");
    ASSERT_EQ(matrices->attributes().size(), 3u);
    // One bit per standard uniform slot; the MATRICES_VERTEX program must report all eight slots
    // it declares, since every shader matrix feeds the output value.
    const unsigned all = (1u << UniformProjectionMatrix) | (1u << UniformProjectionMatrixInverse) |
                         (1u << UniformModelViewMatrix) | (1u << UniformTextureMatrix) | (1u << UniformShadowMatrix) |
                         (1u << UniformWorldMatrix) | (1u << UniformViewNormalMatrix) | (1u << UniformNormalMatrix);
    ASSERT_EQ(matrices->standardUniformMask(), all);

    // Entry i of a slot's matrix holds slot*100 + i, so each value read back identifies both the
    // slot and the position, e.g. 801 is slot 8, row 0, column 1.
    float m4[Device::MATRIX4_SLOTS][16];
    for (int slot = 0; slot < Device::MATRIX4_SLOTS; ++slot) {
        for (int i = 0; i < 16; ++i)
            m4[slot][i] = float(slot * 100 + i);
        device->setMatrix4(slot, m4[slot]);
    }
    float m3[9];
    for (int i = 0; i < 9; ++i)
        m3[i] = float(1400 + i);
    // Only one 3x3 slot, ViewNormalMatrix, is set before the switch, which is why a single
    // setUniformMatrix3fv for slot 14 follows the bind.
    device->setMatrix3(UniformViewNormalMatrix, m3);

    DeviceTrace trace(*device);
    device->setProgram(matrices);
    EXPECT_EQ(trace.take(), (Calls{call("Program::bind", {double(matrices->handle())}),
                                   call("Program::setUniformMatrix4fv", {0}),
                                   call("Program::setUniformMatrix4fv", {1}),
                                   call("Program::setUniformMatrix4fv", {8}),
                                   call("Program::setUniformMatrix4fv", {10}),
                                   call("Program::setUniformMatrix3fv", {14})}));
    EXPECT_EQ(GLuint(integer(GL_CURRENT_PROGRAM)), matrices->handle());

    // GL holds the transpose of the row-major block; slots the program only
    // gets when set (model view, world) are not there yet.
    auto uniform = [&](const char* name, int count) {
        std::vector<float> values(size_t(count), -1.0f);
        glGetUniformfv(matrices->handle(), glGetUniformLocation(matrices->handle(), name), values.data());
        return values;
    };
    // GL stores matrices column-major: GL index column*4 + row must hold row-major entry row*4 +
    // column. Worked: TextureMatrix row 0, column 1 is 801 and is read at GL index 4.
    for (auto [name, slot] : {std::pair{"ProjectionMatrix", 0}, {"ProjectionMatrixInverse", 1},
                              {"TextureMatrix", 8}, {"ShadowMatrix", 10}}) {
        const std::vector<float> values = uniform(name, 16);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(values[size_t(column * 4 + row)], m4[slot][row * 4 + column]) << name;
    }
    // For the 3x3, GL index 1 is column 0, row 1, the row-major entry 3, so it must equal m3[3],
    // which is 1403.
    EXPECT_EQ(uniform("ViewNormalMatrix", 9)[1], m3[3]);
    // The model-view uniform was never uploaded, so it still reads 0, as uniforms are after
    // linking.
    EXPECT_EQ(uniform("ModelViewMatrix", 16)[0], 0.0f);

    // Set while current: uploaded at once, only for the slots it uses.
    device->setMatrix4(UniformModelViewMatrix, m4[2]);
    // ViewMatrix and WorldNormalMatrix are not declared by this program, so these two calls leave
    // no trace entry.
    device->setMatrix4(UniformViewMatrix, m4[6]);
    device->setMatrix3(UniformNormalMatrix, m3);
    device->setMatrix3(UniformWorldNormalMatrix, m3);
    EXPECT_EQ(trace.take(), (Calls{call("Program::setUniformMatrix4fv", {2}),
                                   call("Program::setUniformMatrix3fv", {11})}));
    // GL index 4 is row 0, column 1 of the row-major block, so it must equal m4[2][1], which is
    // 201.
    EXPECT_EQ(uniform("ModelViewMatrix", 16)[4], m4[2][1]);

    // The arrays the program's attributes used are disabled on the way out.
    for (const auto& [name, attribute] : matrices->attributes())
        glEnableVertexAttribArray(GLuint(attribute.location));
    device->setProgram(other);
    for (const auto& [name, attribute] : matrices->attributes()) {
        GLint enabled = -1;
        glGetVertexAttribiv(GLuint(attribute.location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << name;
    }
    // The switch records five calls; only the last two, the unbind of the old program and the bind
    // of the new one, are pinned, and the first three are left unchecked.
    Calls switched = trace.take();
    ASSERT_EQ(switched.size(), 5u);
    EXPECT_EQ(switched[3], call("Program::unbind", {double(matrices->handle())}));
    EXPECT_EQ(switched[4], call("Program::bind", {double(other->handle())}));

    // The same program again is unbound and bound again.
    device->setProgram(other);
    EXPECT_EQ(trace.take(), (Calls{call("Program::unbind", {double(other->handle())}),
                                   call("Program::bind", {double(other->handle())})}));

    // Locked: nothing changes, the previous program stays bound.
    device->setProgramSwitching(false);
    device->setProgram(matrices);
    EXPECT_EQ(trace.take(), Calls{});
    EXPECT_EQ(GLuint(integer(GL_CURRENT_PROGRAM)), other->handle());
    EXPECT_EQ(device->currentProgram(), other);

    device->setProgramSwitching(true);
    // An empty program reference unbinds to program 0 once switching is back on.
    device->setProgram(Ref<Program>());
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// Out-of-range slots are logged and ignored on set, and the getters return nullptr for them rather
// than pointing past the storage.
TEST_F(DeviceTest, MatrixSlotsOutsideTheBlockAreRefused)
{
    const float values[16] = {};
    // 11 is one past the last 4x4 slot, and 10 below is the last 4x4 slot, just before the 3x3
    // range; both boundaries and a negative slot are covered.
    device->setMatrix4(11, values);
    device->setMatrix4(-1, values);
    device->setMatrix3(10, values);
    device->setMatrix3(15, values);
    EXPECT_TRUE(log.contains("Device::setMatrix4: no 4x4 matrix slot 11"));
    EXPECT_TRUE(log.contains("Device::setMatrix4: no 4x4 matrix slot -1"));
    EXPECT_TRUE(log.contains("Device::setMatrix3: no 3x3 matrix slot 10"));
    EXPECT_TRUE(log.contains("Device::setMatrix3: no 3x3 matrix slot 15"));
    EXPECT_EQ(device->matrix4(11), nullptr);
    EXPECT_EQ(device->matrix3(10), nullptr);
}

// Each set binds its textures on their own units, and a new set first unbinds the units of the
// previous one. Worked: the first set fills units 0 and 3, and the second must empty both while
// filling unit 1.
TEST_F(DeviceTest, SamplerSetsBindTheirUnitsAndUnbindThePreviousSet)
{
    Ref<Texture2D> a = texture(1), b = texture(1), c = texture(1);
    Ref<SamplerSet> first(new SamplerSet());
    first->add(a, 0);
    first->add(b, 3);
    Ref<SamplerSet> second(new SamplerSet());
    second->add(c, 1);

    device->setSamplerSet(first);
    EXPECT_EQ(GLuint(boundTexture2D(0)), a->handle());
    EXPECT_EQ(GLuint(boundTexture2D(3)), b->handle());

    device->setSamplerSet(second);
    EXPECT_EQ(boundTexture2D(0), 0);
    EXPECT_EQ(boundTexture2D(3), 0);
    EXPECT_EQ(GLuint(boundTexture2D(1)), c->handle());

    // Locked: neither a set nor a single sampler changes anything.
    device->setSamplerBinding(false);
    DeviceTrace trace(*device);
    device->setSamplerSet(first);
    device->setSampler("anything", a);
    EXPECT_EQ(trace.take(), Calls{});
    EXPECT_EQ(device->currentSamplerSet(), second);
    EXPECT_EQ(GLuint(boundTexture2D(1)), c->handle());
}

// setSampler binds on the unit the current program gives the name, and uses unit 0 with no program
// or an unknown name.
TEST_F(DeviceTest, SetSamplerUsesTheProgramsUnitAndUnitZeroForUnknownNames)
{
    Ref<Program> two = linkedProgram(NO_INPUT_VERTEX, TWO_SAMPLERS_FRAGMENT, "two samplers");
    ASSERT_EQ(two->samplers().size(), 2u);
    Ref<Texture2D> a = texture(1), b = texture(1), c = texture(1);

    // No program yet: unit 0.
    device->setSampler("first", c);
    EXPECT_EQ(GLuint(boundTexture2D(0)), c->handle());

    device->setProgram(two);
    // The second sampler must sit off unit 0, or a fall back to unit 0 could not be told apart
    // from the program's own unit.
    const int secondUnit = two->samplers().at("second").unit;
    ASSERT_NE(secondUnit, 0);
    device->setSampler("second", a);
    EXPECT_EQ(GLuint(boundTexture2D(secondUnit)), a->handle());

    // An unknown name binds on unit 0 and leaves an entry for it with unit 0 in the program's
    // sampler map, which the next lines check.
    device->setSampler("unknown", b);
    EXPECT_EQ(GLuint(boundTexture2D(0)), b->handle());
    ASSERT_EQ(two->samplers().count("unknown"), 1u);
    EXPECT_EQ(two->samplers().at("unknown").unit, 0);
    // The current sampler set is not touched.
    EXPECT_FALSE(device->currentSamplerSet());
}

// resetDevice rolls the call counter, returns the state caches and GL switches to their defaults,
// releases the program and samplers, restores identity matrices, lifts both locks and binds the
// default vertex array again.
TEST_F(DeviceTest, ResetReturnsToTheBaseState)
{
    Ref<Program> matrices = linkedProgram(MATRICES_VERTEX, PLAIN_FRAGMENT, "matrices");
    Ref<Texture2D> a = texture(1);
    Ref<SamplerSet> samplers(new SamplerSet());
    samplers->add(a, 2);

    BlendState blend;
    blend.enabled = true;
    // Mask 1 limits blending to draw buffer 0.
    blend.bufferMask = 1;
    blend.srcRGB = BlendOne;
    blend.dstRGB = BlendOne;
    DepthStencilState depth;
    depth.depthTest = true;
    depth.stencilTest = true;
    RasterizerState raster;
    // Culling off here must come back on after the reset, as it is on after construction.
    raster.cullEnabled = false;
    raster.scissorTest = true;
    device->setBlendState(blend);
    device->setDepthStencilState(depth);
    device->setRasterizerState(raster);
    // Sixteen twos; setMatrix3 reads only the first nine.
    const float twos[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    device->setMatrix4(UniformWorldMatrix, twos);
    device->setMatrix3(UniformNormalMatrix, twos);
    device->setProgram(matrices);
    device->setSamplerSet(samplers);
    device->setRasterizerDiscard(true);
    device->programPointSize(true);
    device->setProgramSwitching(false);
    device->setSamplerBinding(false);
    // The counts of this frame, taken before the reset, are what previousFrame() must report after
    // it.
    const GLCallCounts beforeReset = device->callCounter().frame();

    device->resetDevice();

    EXPECT_EQ(device->callCounter().previousFrame(), beforeReset);
    // Blending off leaves the factors as they were, in GL and in the cache.
    BlendState afterReset;
    afterReset.srcRGB = BlendOne;
    afterReset.dstRGB = BlendOne;
    EXPECT_EQ(device->blendCache(), afterReset);
    EXPECT_EQ(device->depthStencilCache(), DepthStencilState());
    EXPECT_EQ(device->rasterizerCache(), RasterizerState());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    EXPECT_FALSE(device->rasterizerDiscard());
    EXPECT_FALSE(device->programPointSizeEnabled());
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    EXPECT_FALSE(device->currentProgram());
    // A count of 1 means only the test still holds the program, so the reset released the Device's
    // reference.
    EXPECT_EQ(matrices->referenceCount(), 1);
    EXPECT_EQ(boundTexture2D(2), 0);
    EXPECT_FALSE(device->currentSamplerSet());
    EXPECT_TRUE(device->programSwitchingEnabled());
    EXPECT_TRUE(device->samplerBindingEnabled());
    EXPECT_EQ(GLuint(integer(GL_VERTEX_ARRAY_BINDING)), device->defaultVertexArrayObject()->name());
    // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of a 4x4; below, i % 4 == 0 picks 0,
    // 4 and 8, the diagonal of a 3x3.
    for (int slot = 0; slot < Device::MATRIX4_SLOTS; ++slot)
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(device->matrix4(slot)[i], (i % 5 == 0) ? 1.0f : 0.0f) << slot;
    for (int slot = Device::MATRIX4_SLOTS; slot < Device::MATRIX4_SLOTS + Device::MATRIX3_SLOTS; ++slot)
        for (int i = 0; i < 9; ++i)
            ASSERT_EQ(device->matrix3(slot)[i], (i % 4 == 0) ? 1.0f : 0.0f) << slot;

    // A second reset right away: the caches hold, so only the unconditional
    // switches reach GL.
    DeviceTrace trace(*device);
    device->resetDevice();
    EXPECT_EQ(trace.take(), (Calls{call("glDisable", {GL_RASTERIZER_DISCARD}), call("glEnable", {GL_CULL_FACE})}));
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// Each GL call kind is counted per frame. Worked tally: one bind; state is viewport, scissor,
// blend equation and the reset's two switches, so 5; the clear-colour setter and clear() make 2
// clears; one draw, even with zero vertices; 9 in all.
TEST_F(DeviceTest, CallCounterCountsEachKindPerFrame)
{
    device->resetDevice();
    Ref<Framebuffer> framebuffer = target(texture(4));
    device->setFramebuffer(framebuffer);          // bind, viewport, scissor
    BlendState blend;
    blend.equation = BlendAdd;
    device->setBlendState(blend);                 // one state
    // An identical state hits the cache and adds nothing to the counts.
    device->setBlendState(blend);                 // cached: nothing
    device->setClearColor(0, 0, 0, 0);            // clear
    device->clear(GL_COLOR_BUFFER_BIT);           // clear
    device->drawArrays(PrimitivePoints, 0, 0);    // draw
    // The reset's own two unconditional switches open the frame.
    GLCallCounts expected;
    expected.binds = 1;
    expected.state = 5;
    expected.clears = 2;
    expected.draws = 1;
    EXPECT_EQ(device->callCounter().frame(), expected);
    EXPECT_EQ(device->callCounter().frame().total(), 9u);

    // The reset closes the frame: its counts move to previousFrame() and the counting starts
    // again.
    device->resetDevice();
    EXPECT_EQ(device->callCounter().previousFrame(), expected);
    // The new frame holds the reset's own calls: the equation back to its
    // default, the two unconditional switches.
    GLCallCounts reset;
    reset.state = 3;
    EXPECT_EQ(device->callCounter().frame(), reset);
}

// Only attributes the program declares are pointed and enabled, with the stride, offset, component
// type and normalisation the buffer describes.
TEST_F(DeviceTest, VertexBufferAttributesFollowTheProgramsDeclarations)
{
    // Position (2 floats), a normal the program does not declare (3 floats),
    // colour (4 bytes): 24 bytes a vertex.
    struct Vertex {
        float position[2];
        float normal[3];
        uint8_t colour[4];
    };
    // 8 bytes of position, 12 of normal and 4 of colour bytes give 24 with no padding; the offsets
    // 0, 8 and 20 below follow from this layout.
    static_assert(sizeof(Vertex) == 24);
    const Vertex vertices[4] = {
        {{1, 1}, {0, 0, 1}, {255, 0, 128, 255}},
        {{-1, 1}, {0, 0, 1}, {255, 0, 128, 255}},
        {{1, -1}, {0, 0, 1}, {255, 0, 128, 255}},
        {{-1, -1}, {0, 0, 1}, {255, 0, 128, 255}},
    };
    Ref<VertexBuffer> buffer(new VertexBuffer());
    buffer->setStride(sizeof(Vertex));
    ASSERT_TRUE(buffer->addAttribute(VertexBuffer::POSITION, 0, 2));
    ASSERT_TRUE(buffer->addAttribute(VertexBuffer::NORMAL, 8, 3));
    // The trailing true marks the colour bytes as normalised, which the recorded
    // glVertexAttribPointer shows as 1.
    ASSERT_TRUE(buffer->addAttribute(VertexBuffer::COLOR, 20, 4, true));
    buffer->create();
    buffer->bind();
    buffer->bufferData(3, sizeof(vertices), vertices);
    buffer->unbind();

    Ref<Texture2D> colour = texture(8);
    Ref<Framebuffer> result = target(colour);
    Ref<Program> program = linkedProgram(BUFFER_VERTEX, PLAIN_FRAGMENT, "buffer");
    const GLuint position = GLuint(program->attributes().at("POSITION").location);
    const GLuint colourLocation = GLuint(program->attributes().at("COLOR").location);
    device->setFramebuffer(result);
    device->setProgram(program);

    DeviceTrace trace(*device);
    device->setVertexBuffer(buffer);
    // NORMAL is skipped because BUFFER_VERTEX does not declare it; colour is 4 unsigned bytes,
    // normalised, stride 24, offset 20.
    EXPECT_EQ(trace.take(),
              (Calls{call("glBindBuffer", {GL_ARRAY_BUFFER, double(buffer->name())}),
                     call("glVertexAttribPointer", {double(position), 2, GL_FLOAT, 0, 24, 0}),
                     call("glEnableVertexAttribArray", {double(position)}),
                     call("glVertexAttribPointer", {double(colourLocation), 4, GL_UNSIGNED_BYTE, 1, 24, 20}),
                     call("glEnableVertexAttribArray", {double(colourLocation)})}));
    EXPECT_EQ(device->currentVertexBuffer(), buffer);

    // The positions span -1..1, so the strip covers the whole 8x8 target, and the normalised bytes
    // 255, 0, 128, 255 read back unchanged.
    device->drawArrays(PrimitiveTriangleStrip, 0, 4);
    for (auto [x, y] : {std::pair{0, 0}, {7, 7}, {3, 5}})
        EXPECT_EQ(pixel(result, x, y), (std::array<int, 4>{255, 0, 128, 255})) << x << "," << y;

    // The reset unbinds the buffer and disables the arrays it enabled.
    device->resetDevice();
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_FALSE(device->currentVertexBuffer());
    // A count of 1 shows the reset released the Device's reference to the buffer.
    EXPECT_EQ(buffer->referenceCount(), 1);
    for (GLuint location : {position, colourLocation}) {
        GLint enabled = -1;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << location;
    }

    // Without a program the buffer is bound and no attribute is touched.
    device->setVertexBuffer(buffer);
    // The trace still holds calls from before, the reset included, so only the last entry, the
    // buffer bind, is checked.
    EXPECT_EQ(trace.take().back(), call("glBindBuffer", {GL_ARRAY_BUFFER, double(buffer->name())}));
    EXPECT_EQ(GLuint(integer(GL_ARRAY_BUFFER_BINDING)), buffer->name());
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// Binding a vertex array makes the Device use its index buffer's width for indexed draws. Worked:
// the wide case starts at index 1 times 4 bytes and the narrow case at index 2 times 2 bytes, so
// both draws carry offset 4.
TEST_F(DeviceTest, VertexArraysSetTheIndexTypeOfIndexedDraws)
{
    struct Vertex {
        float position[2];
        uint8_t colour[4];
    };
    const Vertex vertices[4] = {
        {{1, 1}, {0, 255, 0, 255}}, {{-1, 1}, {0, 255, 0, 255}}, {{1, -1}, {0, 255, 0, 255}}, {{-1, -1}, {0, 255, 0, 255}},
    };
    Ref<VertexBuffer> buffer(new VertexBuffer());
    buffer->setStride(sizeof(Vertex));
    buffer->addAttribute(VertexBuffer::POSITION, 0, 2);
    buffer->addAttribute(VertexBuffer::COLOR, 8, 4, true);
    buffer->create();
    buffer->bind();
    buffer->bufferData(3, sizeof(vertices), vertices);
    buffer->unbind();

    // The quad's indices sit behind one (4-byte) or two (2-byte) unused ones,
    // so only the right byte offset draws it.
    const uint32_t wide[] = {9, 0, 1, 2, 3};
    const uint16_t narrow[] = {9, 9, 0, 1, 2, 3};
    // Builds an index buffer whose constructor argument is the index width in bytes, 4 or 2, with
    // the given data.
    auto indexBuffer = [](int size, const void* data, GLsizeiptr bytes) {
        Ref<IndexBuffer> indices(new IndexBuffer(size));
        indices->create();
        indices->bind();
        indices->bufferData(3, bytes, data);
        indices->unbind();
        return indices;
    };
    Ref<IndexBuffer> wideIndices = indexBuffer(4, wide, sizeof(wide));
    Ref<IndexBuffer> narrowIndices = indexBuffer(2, narrow, sizeof(narrow));

    Ref<Texture2D> colour = texture(8);
    Ref<Framebuffer> result = target(colour);
    Ref<Program> program = linkedProgram(BUFFER_VERTEX, PLAIN_FRAGMENT, "vertex arrays");
    device->setFramebuffer(result);
    device->setProgram(program);
    // The builder gets the program, the vertex buffer and the index buffer; the checks below rely
    // on each array carrying its index buffer's width.
    Ref<VertexArrayObject> wideArray =
        VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), buffer.get(), wideIndices.get());
    Ref<VertexArrayObject> narrowArray =
        VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), buffer.get(), narrowIndices.get());
    ASSERT_TRUE(wideArray && narrowArray);

    GLEWShim shim;
    const float black[4] = {0, 0, 0, 0};
    struct Case {
        Ref<VertexArrayObject> array;
        int firstIndex;
        GLenum type;
        int size;
    };
    // Each case pairs an array with the first index that reaches its quad and the index type and
    // size the Device must then report.
    for (const Case& c : {Case{wideArray, 1, GL_UNSIGNED_INT, 4}, Case{narrowArray, 2, GL_UNSIGNED_SHORT, 2}}) {
        SCOPED_TRACE(c.size);
        device->setVertexArrayObject(c.array);
        EXPECT_EQ(GLuint(integer(GL_VERTEX_ARRAY_BINDING)), c.array->name());
        EXPECT_EQ(device->indexType(), c.type);
        EXPECT_EQ(device->indexSize(), c.size);
        for (bool instanced : {false, true}) {
            device->clearColorBuffer(0, black);
            // Cleared after the colour clear so the recorder holds only the one draw call checked
            // below.
            GLEWShim::calls().clear();
            if (instanced)
                device->drawElementsInstanced(PrimitiveTriangleStrip, 4, c.firstIndex, 2);
            else
                device->drawRangeElements(PrimitiveTriangleStrip, 0, 3, 4, c.firstIndex);
            EXPECT_EQ(GLEWShim::calls(),
                      Calls{instanced ? call("glDrawElementsInstanced", {GL_TRIANGLE_STRIP, 4, double(c.type), 4, 2})
                                      : call("glDrawRangeElements", {GL_TRIANGLE_STRIP, 0, 3, 4, double(c.type), 4})});
            // (4,4) must be green in every case, so the computed offset actually skipped the
            // unused indices.
            EXPECT_EQ(pixel(result, 4, 4), (std::array<int, 4>{0, 255, 0, 255}));
        }
    }

    // No vertex array: the default one is bound and the index type stays.
    device->setVertexArrayObject(wideArray);
    device->setVertexArrayObject(Ref<VertexArrayObject>());
    EXPECT_EQ(GLuint(integer(GL_VERTEX_ARRAY_BINDING)), device->defaultVertexArrayObject()->name());
    EXPECT_FALSE(device->currentVertexArrayObject());
    // Unbinding falls back to the default array but keeps the wide array's 4-byte index type.
    EXPECT_EQ(device->indexType(), GLenum(GL_UNSIGNED_INT));
    EXPECT_EQ(device->indexSize(), 4);

    // The reset lets go of the current one and binds the default again.
    device->setVertexArrayObject(narrowArray);
    device->resetDevice();
    EXPECT_EQ(GLuint(integer(GL_VERTEX_ARRAY_BINDING)), device->defaultVertexArrayObject()->name());
    EXPECT_FALSE(device->currentVertexArrayObject());
    // The reset must drop the Device's reference, leaving only the test's.
    EXPECT_EQ(narrowArray->referenceCount(), 1);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// Everything set on the Device is counted twice, once by the test and once by the Device;
// destroying the Device must leave one, delete its default vertex array and leave no array bound.
TEST_F(DeviceTest, DestructionLetsGoOfEverythingItHolds)
{
    Ref<Program> program = linkedProgram(BUFFER_VERTEX, PLAIN_FRAGMENT, "held");
    Ref<Framebuffer> framebuffer = target(texture(4));
    Ref<SamplerSet> samplers(new SamplerSet());
    // The sampler set holds the only reference to this texture.
    samplers->add(texture(1), 0);
    Ref<VertexBuffer> buffer(new VertexBuffer());
    buffer->setStride(8);
    buffer->addAttribute(VertexBuffer::POSITION, 0, 2);
    buffer->create();
    // No index buffer is passed, since only the reference counts are checked.
    Ref<VertexArrayObject> array = VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), buffer.get());
    ASSERT_TRUE(array);

    device->setFramebuffer(framebuffer);
    device->setProgram(program);
    device->setSamplerSet(samplers);
    device->setVertexBuffer(buffer);
    device->setVertexArrayObject(array);
    for (Object* held : std::initializer_list<Object*>{program.get(), framebuffer.get(), samplers.get(), buffer.get(),
                                                       array.get()})
        EXPECT_EQ(held->referenceCount(), 2);

    const GLuint defaultArray = device->defaultVertexArrayObject()->name();
    device.reset();
    // The default array's name is taken before destruction, as the Device is gone afterwards.
    EXPECT_FALSE(glIsVertexArray(defaultArray));
    for (Object* held : std::initializer_list<Object*>{program.get(), framebuffer.get(), samplers.get(), buffer.get(),
                                                       array.get()})
        EXPECT_EQ(held->referenceCount(), 1);
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// A caller's vertex array keeps the attribute arrays its builder enabled:
// neither a program switch nor the frame's reset, made while it is bound,
// touches them, so it draws the same frame after frame.
TEST_F(DeviceTest, ProgramSwitchesAndResetsLeaveACallersVertexArrayAlone)
{
    // POSITION is the attribute whose enabled flag must survive every switch and reset below.
    Ref<Program> square = linkedProgram(UNIT_SQUARE_VERTEX, WHITE_FRAGMENT, "square");
    Ref<Program> other = linkedProgram(NO_INPUT_VERTEX, WHITE_FRAGMENT, "other");
    const GLuint position = GLuint(square->attributes().at("POSITION").location);
    Ref<VertexBuffer> quad = createScreenQuad();
    Ref<Framebuffer> result = target(texture(8));
    const float black[4] = {0, 0, 0, 0};

    // In the false case the only thing that happens with the array still bound is the next frame's
    // resetDevice, from the second frame on.
    for (bool switchWhileBound : {true, false}) {
        SCOPED_TRACE(switchWhileBound ? "a program switch with the array bound" : "a reset with the array bound");
        // A new array per case keeps the first case's state from carrying into the second.
        Ref<VertexArrayObject> array = VertexArrayObjectBuilder::buildVertexArrayObject(square.get(), quad.get());
        ASSERT_TRUE(array);
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            device->resetDevice();
            device->setFramebuffer(result);
            device->clearColorBuffer(0, black);
            device->setProgram(square);
            device->setVertexArrayObject(array);
            device->drawArrays(PrimitiveTriangleStrip, 0, 4);
            // White at (4,4) each frame shows the array still feeds the draw after the previous
            // frame's switch or reset.
            EXPECT_EQ(pixel(result, 4, 4), (std::array<int, 4>{255, 255, 255, 255}));
            if (switchWhileBound)
                device->setProgram(other);
            GLint enabled = -1;
            glGetVertexAttribiv(position, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, 1);
        }
    }

    // A vertex buffer set while a caller's array is bound is pointed at on
    // the device's own array; the caller's keeps its buffer.
    Ref<VertexArrayObject> array = VertexArrayObjectBuilder::buildVertexArrayObject(square.get(), quad.get());
    // A second screen quad, so the attribute's buffer binding shows which buffer the pointer
    // refers to.
    Ref<VertexBuffer> otherQuad = createScreenQuad();
    device->setProgram(square);
    device->setVertexArrayObject(array);
    // Setting a vertex buffer drops the caller's array as current and binds the default one, where
    // the attribute is then pointed at otherQuad.
    device->setVertexBuffer(otherQuad);
    EXPECT_FALSE(device->currentVertexArrayObject());
    EXPECT_EQ(GLuint(integer(GL_VERTEX_ARRAY_BINDING)), device->defaultVertexArrayObject()->name());
    GLint source = -1;
    glGetVertexAttribiv(position, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
    EXPECT_EQ(GLuint(source), otherQuad->name());
    // Binds the caller's array directly, outside the Device, to read its own attribute pointer.
    array->bind();
    glGetVertexAttribiv(position, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
    EXPECT_EQ(GLuint(source), quad->name());
    // Returns the Device to its default array, so GL and the Device agree again.
    device->setVertexArrayObject({});
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// The light pass blends into its first draw buffer only: blending with mask 1
// adds to buffer 0 and writes buffer 1 as drawn, mask 2 the other way round.
TEST_F(DeviceTest, ABlendMaskBlendsOnlyItsDrawBuffers)
{
    // Two colour attachments, AttachColor0 and the next one, so the fragment shader's two outputs
    // land in separate textures.
    Ref<Texture2D> first = texture(4), second = texture(4);
    Ref<Framebuffer> framebuffer(new Framebuffer());
    framebuffer->setAttachment(AttachColor0, first);
    framebuffer->setAttachment(AttachColor0 + 1, second);
    ASSERT_TRUE(framebuffer->create());
    Ref<Program> program = linkedProgram(UNIT_SQUARE_VERTEX, TWO_OUTPUTS_FRAGMENT, "two outputs");
    Ref<VertexBuffer> quad = createScreenQuad();

    BlendState additive;
    additive.enabled = true;
    additive.srcRGB = BlendOne;
    additive.dstRGB = BlendOne;
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Worked values: the clear leaves 0.5, about 128; where the buffer blends, adding 0.25 gives
    // 0.75, about 191 to 192; where it does not, the drawn 0.25 gives about 64. The tolerance of 1
    // covers this rounding.
    for (unsigned mask : {1u, 2u}) {
        SCOPED_TRACE(mask);
        // Each mask starts from a reset, so the previous iteration's blend state cannot carry
        // over.
        device->resetDevice();
        device->setFramebuffer(framebuffer);
        device->clearColorBuffer(0, half);
        device->clearColorBuffer(1, half);
        additive.bufferMask = mask;
        device->setBlendState(additive);
        device->setProgram(program);
        // Set after the program, so the quad's POSITION is pointed for this program.
        device->setVertexBuffer(quad);
        device->drawArrays(PrimitiveTriangleStrip, 0, 4);
        // Half plus a quarter where the buffer blends, the quarter drawn where it does not.
        for (int buffer : {0, 1}) {
            const int expected = (mask >> buffer) & 1 ? 192 : 64;
            // All four channels are checked, alpha included, since both the clear and the shader
            // write the same value to every channel.
            for (int channel : pixel(framebuffer, 2, 2, GL_COLOR_ATTACHMENT0 + GLenum(buffer)))
                EXPECT_NEAR(channel, expected, 1) << "draw buffer " << buffer;
        }
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// The frame's stencil clear reaches every bit: a pass that wrote through a
// narrow stencil mask leaves no mask behind once its test goes off or the
// device resets, even though the test itself is off then.
TEST_F(DeviceTest, StencilClearsReachEveryBitAfterAMaskedPass)
{
    // stencilAfterClear binds the framebuffer, clears stencil to 0xFF and reads the low 8 bits
    // back at one pixel.
    Ref<Framebuffer> framebuffer = target(texture(4), texture(4, FormatDepthStencil248));
    auto stencilAfterClear = [&]() {
        device->setFramebuffer(framebuffer);
        device->setClearStencil(0xFF);
        device->clear(GL_STENCIL_BUFFER_BIT);
        GLuint packed = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer->handle());
        glReadPixels(1, 1, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &packed);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return int(packed & 0xFF);
    };
    DepthStencilState masked;
    masked.stencilTest = true;
    // A write mask of 0x0F left in GL would make a clear to 0xFF leave only the low four bits set,
    // reading back 0x0F instead of 0xFF, since clears honour the stencil write mask.
    masked.stencilMask = 0x0F;
    // Both ways of ending the masked pass, a default depth-stencil state and a device reset, must
    // restore the full write mask.
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"stencil test off", [&] { device->setDepthStencilState(DepthStencilState()); }},
        {"reset", [&] { device->resetDevice(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        device->setDepthStencilState(masked);
        end();
        EXPECT_EQ(stencilAfterClear(), 0xFF);
        GLint writeMask = 0;
        glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
        // Only the low 8 bits matter for an 8-bit stencil.
        EXPECT_EQ(writeMask & 0xFF, 0xFF);
        // Clears back to 0 so the next ending starts from a buffer that is not already 0xFF, or a
        // masked clear could pass the check unnoticed.
        device->setClearStencil(0);
        device->clear(GL_STENCIL_BUFFER_BIT);
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// The render device: compare-then-set state caches, bindings, standard
// matrices, clears and draws. Every GL call takes one path: counted, made,
// then checked.
#include "rend/Device.h"

#include "core/Log.h"
#include "rend/DeviceError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>

// A GL call on the device's one path, counted under the function's own name.
#define GL_CALL(method, kind, function, ...) call(method, __LINE__, kind, #function, function, __VA_ARGS__)
// A cached state value: compared with its cache and, when it differs or every
// state is to be sent, sent on that path by the one GL call that sets it.
// (The name is taken here: passed on to GL_CALL, GLEW's macro for the function
// would already have been expanded.)
#define STATE_VALUE(method, cached, wanted, function, ...)                                                  \
    compareThenSet(sendEveryState, cached, wanted,                                                          \
                   [&] { call(method, __LINE__, GLCallKind::State, #function, function, __VA_ARGS__); })

namespace {

const GLenum BLEND_FACTORS[] = {
    GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
};
static_assert(std::size(BLEND_FACTORS) == BlendFactorCount);

const GLenum BLEND_EQUATIONS[] = {GL_FUNC_ADD, GL_MIN, GL_MAX, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
static_assert(std::size(BLEND_EQUATIONS) == BlendEquationCount);

const GLenum STENCIL_OPERATIONS[] = {
    GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};
static_assert(std::size(STENCIL_OPERATIONS) == StencilOperationCount);

const GLenum FRONT_FACES[] = {GL_CW, GL_CCW};
static_assert(std::size(FRONT_FACES) == FrontFaceCount);

const GLenum CULL_FACES[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
static_assert(std::size(CULL_FACES) == CullFaceCount);

const GLenum POLYGON_OFFSET_MODES[] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
static_assert(std::size(POLYGON_OFFSET_MODES) == PolygonOffsetModeCount);

// The identity on the GL primitive enums, spelled out so that the table, not
// the caller, decides what reaches glDraw*.
const GLenum PRIMITIVES[] = {
    GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
    GL_TRIANGLE_FAN, 0x0007 /* quads */, 0x0008 /* quad strip */, 0x0009 /* polygon */,
    GL_LINES_ADJACENCY, GL_LINE_STRIP_ADJACENCY,
};
static_assert(std::size(PRIMITIVES) == PrimitiveCount);

// The module path of this file, worked out once: the checks run after every call.
const char* deviceSource()
{
    static const std::string source = modulePath(__FILE__);
    return source.c_str();
}

// An argument as the call record keeps it: enums, integers and floats as
// exact numbers, buffer offsets as their byte count.
template <class T>
double recorded(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return double(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<double>(value);
}

// The rule of every cached state value: sent when the cache differs from
// what is wanted, or always when every state is to be sent (force); then
// cached. Values sent together are compared together (std::tie).
template <class Cached, class Wanted, class Send, class Same = std::equal_to<>>
void compareThenSet(bool force, Cached&& cached, const Wanted& wanted, Send send, Same same = {})
{
    if (!force && same(cached, wanted))
        return;
    send();
    cached = wanted;
}

// Point sizes and line widths within a tenth of each other are the same.
bool sameSize(float a, float b)
{
    return std::fabs(a - b) <= 0.1f;
}

template <class State>
auto colourMask(State& state)
{
    return std::tie(state.colorMask[0], state.colorMask[1], state.colorMask[2], state.colorMask[3]);
}

// The draw buffers that blend, bit i for buffer i: none while blending is
// off, the mask's while it is on, and every one (glEnable) for an empty mask.
constexpr unsigned EVERY_DRAW_BUFFER = ~0u;

unsigned blendingDrawBuffers(const BlendState& state)
{
    if (!state.enabled)
        return 0;
    return state.bufferMask == 0 ? EVERY_DRAW_BUFFER : (state.bufferMask & 0xFu);
}

const float IDENTITY4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float IDENTITY3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

const char* const SET_BLEND = "Device::setBlendState";
const char* const SET_DEPTH_STENCIL = "Device::setDepthStencilState";
const char* const SET_RASTERIZER = "Device::setRasterizerState";
const char* const RESET = "Device::resetDevice";

constexpr GLCallKind STATE = GLCallKind::State;
constexpr GLCallKind BIND = GLCallKind::Bind;
constexpr GLCallKind DRAW = GLCallKind::Draw;
constexpr GLCallKind CLEAR = GLCallKind::Clear;
constexpr GLCallKind UNIFORM = GLCallKind::Uniform;

} // namespace

GLenum blendFactorEnum(int factor) { return tableEntry(BLEND_FACTORS, factor); }
GLenum blendEquationEnum(int equation) { return tableEntry(BLEND_EQUATIONS, equation); }
GLenum stencilOperationEnum(int operation) { return tableEntry(STENCIL_OPERATIONS, operation); }
GLenum frontFaceEnum(int face) { return tableEntry(FRONT_FACES, face); }
GLenum cullFaceEnum(int face) { return tableEntry(CULL_FACES, face); }
GLenum polygonOffsetModeEnum(int mode) { return tableEntry(POLYGON_OFFSET_MODES, mode); }
GLenum primitiveEnum(int primitive) { return tableEntry(PRIMITIVES, primitive); }

template <class Make>
void Device::issue(const char* method, int line, GLCallKind kind, const char* function,
                   std::initializer_list<double> arguments, Make make)
{
    counter.record(kind, function, arguments);
    make();
    checkGLError(line, method, deviceSource());
}

template <class Function, class... Arguments>
void Device::call(const char* method, int line, GLCallKind kind, const char* function, Function glFunction,
                  Arguments... arguments)
{
    issue(method, line, kind, function, {recorded(arguments)...}, [&] { glFunction(arguments...); });
}

Device::Device() : facts(readDriverFacts())
{
    defaultArray = new VertexArrayObject();
    record(BIND, "VertexArrayObject::create", {});
    defaultArray->create();
    bindDefaultVertexArray();
    // GL starts with culling off; the cache starts with it on.
    setCapability(GL_CULL_FACE, true, "Device::Device");
    // GL starts blending with (ONE, ZERO) while the cache holds zero for all
    // four factors; without this a state asking for (ZERO, ZERO) right away
    // would find the cache equal and blend with GL's pair instead.
    GL_CALL("Device::Device", STATE, glBlendFunc, GL_ZERO, GL_ZERO);
}

Device::~Device()
{
    // The references go with the members; the last one deletes the default array.
    record(BIND, "VertexArrayObject::unbind", {});
    defaultArray->unbind();
}

void Device::setCapability(GLenum capability, bool on, const char* method, int line)
{
    if (on)
        call(method, line, STATE, "glEnable", glEnable, capability);
    else
        call(method, line, STATE, "glDisable", glDisable, capability);
}

void Device::switchCapability(bool& cached, bool wanted, GLenum capability, const char* method, int line)
{
    compareThenSet(sendEveryState, cached, wanted, [&] { setCapability(capability, wanted, method, line); });
}

void Device::setBlendState(const BlendState& s)
{
    const bool force = sendEveryState;
    BlendState& c = blend;
    if (s.enabled && s.bufferMask == 0 && !c.enabled)
        Log::instance().write("DETTE SKAL ALDRI SKJE MED BlendState!!!");
    // The switch and the mask make one value: the draw buffers that blend.
    const unsigned from = blendingDrawBuffers(c);
    const unsigned to = blendingDrawBuffers(s);
    if (force || from != to)
        sendBlendingDrawBuffers(from, to);
    c.enabled = s.enabled;
    c.bufferMask = s.bufferMask;

    // While blending is off the factors stay cached as they were: GL keeps them too.
    if (s.enabled)
        compareThenSet(force, std::tie(c.srcRGB, c.srcAlpha, c.dstRGB, c.dstAlpha),
                       std::tie(s.srcRGB, s.srcAlpha, s.dstRGB, s.dstAlpha), [&] { sendBlendFactors(s); });
    STATE_VALUE(SET_BLEND, c.equation, s.equation, glBlendEquation, blendEquationEnum(s.equation));
    STATE_VALUE(SET_BLEND, colourMask(c), colourMask(s), glColorMask, s.colorMask[0], s.colorMask[1], s.colorMask[2],
                s.colorMask[3]);
}

// glEnable and glDisable of GL_BLEND switch every draw buffer at once, so
// they take blending to all or none; single buffers go with glEnablei and
// glDisablei.
void Device::sendBlendingDrawBuffers(unsigned from, unsigned to)
{
    if (sendEveryState || to == 0 || to == EVERY_DRAW_BUFFER || from == EVERY_DRAW_BUFFER) {
        setCapability(GL_BLEND, to == EVERY_DRAW_BUFFER, SET_BLEND);
        from = to == EVERY_DRAW_BUFFER ? EVERY_DRAW_BUFFER : 0;
    }
    for (GLuint i = 0; i < 4; ++i) {
        const unsigned bit = 1u << i;
        if (((from ^ to) & bit) == 0)
            continue;
        if (to & bit)
            GL_CALL(SET_BLEND, STATE, glEnablei, GL_BLEND, i);
        else
            GL_CALL(SET_BLEND, STATE, glDisablei, GL_BLEND, i);
    }
}

void Device::sendBlendFactors(const BlendState& s)
{
    if (s.srcAlpha == 0 && s.dstAlpha == 0)
        GL_CALL(SET_BLEND, STATE, glBlendFunc, blendFactorEnum(s.srcRGB), blendFactorEnum(s.dstRGB));
    else
        GL_CALL(SET_BLEND, STATE, glBlendFuncSeparate, blendFactorEnum(s.srcRGB), blendFactorEnum(s.dstRGB),
                blendFactorEnum(s.srcAlpha), blendFactorEnum(s.dstAlpha));
}

void Device::setDepthStencilState(const DepthStencilState& s)
{
    const char* method = SET_DEPTH_STENCIL;
    DepthStencilState& c = depthStencil;
    switchCapability(c.depthTest, s.depthTest, GL_DEPTH_TEST, method);
    // While the test is off its function stays cached as it was.
    if (s.depthTest)
        STATE_VALUE(method, c.depthFunction, s.depthFunction, glDepthFunc, compareFunctionEnum(s.depthFunction));
    STATE_VALUE(method, c.depthWrite, s.depthWrite, glDepthMask, s.depthWrite);
    // The range travels with the clamp's switching on and is never compared
    // on its own.
    compareThenSet(sendEveryState, c.depthClamp, s.depthClamp, [&] { sendDepthClamp(s); });

    switchCapability(c.stencilTest, s.stencilTest, GL_STENCIL_TEST, method);
    if (s.stencilTest)
        STATE_VALUE(method, std::tie(c.stencilFail, c.depthFail, c.depthPass),
                    std::tie(s.stencilFail, s.depthFail, s.depthPass), glStencilOp,
                    stencilOperationEnum(s.stencilFail), stencilOperationEnum(s.depthFail),
                    stencilOperationEnum(s.depthPass));
    // The write mask masks clears as well, so it follows the state whether
    // the test is on or not.
    STATE_VALUE(method, c.stencilMask, s.stencilMask, glStencilMask, s.stencilMask);
    // The same mask is the function's compare mask, compared with what
    // glStencilFunc last received, so a new mask reaches both.
    if (s.stencilTest)
        STATE_VALUE(method, std::tie(c.stencilReference, stencilCompareMask, c.stencilFunction),
                    std::tie(s.stencilReference, s.stencilMask, s.stencilFunction), glStencilFunc,
                    compareFunctionEnum(s.stencilFunction), s.stencilReference, s.stencilMask);
}

void Device::sendDepthClamp(const DepthStencilState& s)
{
    setCapability(GL_DEPTH_CLAMP, s.depthClamp, SET_DEPTH_STENCIL);
    if (!s.depthClamp)
        return;
    depthStencil.depthNear = std::min(s.depthNear, s.depthFar);
    depthStencil.depthFar = std::max(s.depthNear, s.depthFar);
    GL_CALL(SET_DEPTH_STENCIL, STATE, glDepthRange, depthStencil.depthNear, depthStencil.depthFar);
}

void Device::setRasterizerState(const RasterizerState& s)
{
    const char* method = SET_RASTERIZER;
    const bool force = sendEveryState;
    RasterizerState& c = rasterizer;
    switchCapability(c.cullEnabled, s.cullEnabled, GL_CULL_FACE, method);
    // Face orientation and culled side are kept even while culling is off.
    STATE_VALUE(method, c.frontFace, s.frontFace, glFrontFace, frontFaceEnum(s.frontFace));
    STATE_VALUE(method, c.cullFace, s.cullFace, glCullFace, cullFaceEnum(s.cullFace));
    switchCapability(c.scissorTest, s.scissorTest, GL_SCISSOR_TEST, method);
    compareThenSet(force, c.pointSize, s.pointSize, [&] { GL_CALL(method, STATE, glPointSize, s.pointSize); },
                   sameSize);
    // A width the context refuses is not asked for: the cache holds what GL holds.
    const float lineWidth = std::min(s.lineWidth, facts.widestLine);
    compareThenSet(force, c.lineWidth, lineWidth, [&] { GL_CALL(method, STATE, glLineWidth, lineWidth); },
                   sameSize);
    if (facts.vertexAndFragmentClamps) {
        STATE_VALUE(method, c.clampFragmentColor, s.clampFragmentColor, glClampColor, GLenum(GL_CLAMP_FRAGMENT_COLOR),
                    GLenum(s.clampFragmentColor ? GL_TRUE : GL_FALSE));
        STATE_VALUE(method, c.clampVertexColor, s.clampVertexColor, glClampColor, GLenum(GL_CLAMP_VERTEX_COLOR),
                    GLenum(s.clampVertexColor ? GL_TRUE : GL_FALSE));
    }
    STATE_VALUE(method, c.clampReadColor, s.clampReadColor, glClampColor, GLenum(GL_CLAMP_READ_COLOR),
                GLenum(s.clampReadColor ? GL_TRUE : GL_FALSE));

    if (s.polygonOffset) {
        // Offset on is sent every time: the factors are not compared.
        if (s.polygonOffsetMode != c.polygonOffsetMode)
            setCapability(polygonOffsetModeEnum(c.polygonOffsetMode), false, method);
        setCapability(polygonOffsetModeEnum(s.polygonOffsetMode), true, method);
        GL_CALL(method, STATE, glPolygonOffset, s.offsetFactor, s.offsetUnits);
        std::tie(c.polygonOffset, c.polygonOffsetMode, c.offsetFactor, c.offsetUnits) =
            std::tie(s.polygonOffset, s.polygonOffsetMode, s.offsetFactor, s.offsetUnits);
    } else {
        compareThenSet(force, c.polygonOffset, false,
                       [&] { setCapability(polygonOffsetModeEnum(c.polygonOffsetMode), false, method); });
    }
}

void Device::programPointSize(bool enabled)
{
    switchCapability(pointSizeFromProgram, enabled, GL_PROGRAM_POINT_SIZE, "Device::programPointSize");
}

void Device::setRasterizerDiscard(bool enabled)
{
    setCapability(GL_RASTERIZER_DISCARD, enabled, "Device::setRasterizerDiscard");
    discard = enabled;
}

void Device::setViewportAndScissor(int width, int height, const char* method)
{
    GL_CALL(method, STATE, glViewport, 0, 0, width, height);
    GL_CALL(method, STATE, glScissor, 0, 0, width, height);
}

void Device::setFramebuffer(const Ref<Framebuffer>& target)
{
    if (framebuffer) {
        record(BIND, "Framebuffer::unbind", {double(framebuffer->handle())});
        framebuffer->unbind();
    }
    framebuffer = target;
    if (!framebuffer)
        return;
    record(BIND, "Framebuffer::bind", {double(framebuffer->handle())});
    framebuffer->bind();
    setViewportAndScissor(framebuffer->width(), framebuffer->height(), "Device::setFramebuffer");
}

void Device::setBackbuffer(int width, int height)
{
    // Without a framebuffer the back buffer is already bound and the viewport
    // is whatever its user made it.
    if (!framebuffer)
        return;
    record(BIND, "Framebuffer::unbind", {double(framebuffer->handle())});
    framebuffer->unbind();
    framebuffer.reset();
    GL_CALL("Device::setBackbuffer", STATE, glDrawBuffer, GLenum(GL_BACK));
    GL_CALL("Device::setBackbuffer", STATE, glReadBuffer, GLenum(GL_BACK));
    setViewportAndScissor(width, height, "Device::setBackbuffer");
}

void Device::unbindProgram()
{
    // Attribute arrays are state of the bound vertex array. The device's own
    // array is the device's to clean; a caller's keeps what its builder
    // enabled, or it would draw nothing the next time it is bound.
    if (!vertexArray) {
        for (const auto& [name, attribute] : program->attributes())
            if (attribute.location >= 0)
                GL_CALL("DisableVertexAttribArray::operator ()", STATE, glDisableVertexAttribArray,
                        GLuint(attribute.location));
    }
    record(BIND, "Program::unbind", {double(program->handle())});
    program->unbind();
}

void Device::setProgram(const Ref<Program>& next)
{
    if (!programSwitching)
        return;
    if (program)
        unbindProgram();
    program = next;
    if (!program)
        return;
    record(BIND, "Program::bind", {double(program->handle())});
    program->bind();
    // The per-pass matrices; the others reach a program when they are set.
    for (int slot : {UniformProjectionMatrix, UniformProjectionMatrixInverse, UniformTextureMatrix,
                     UniformShadowMatrix})
        uploadMatrix4(slot);
    uploadMatrix3(UniformViewNormalMatrix);
}

void Device::bindDefaultVertexArray()
{
    record(BIND, "VertexArrayObject::bind", {double(defaultArray->name())});
    defaultArray->bind();
}

void Device::setVertexArrayObject(const Ref<VertexArrayObject>& next)
{
    if (!next) {
        vertexArray.reset();
        bindDefaultVertexArray();
        return;
    }
    vertexArray = next;
    record(BIND, "VertexArrayObject::bind", {double(vertexArray->name())});
    vertexArray->bind();
    currentIndexSize = vertexArray->indexSize() == 2 ? 2 : 4;
    currentIndexType = currentIndexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}

void Device::setVertexBuffer(const Ref<VertexBuffer>& next)
{
    vertexBuffer = next;
    if (!vertexBuffer)
        return;
    if (vertexArray)
        setVertexArrayObject({});
    GL_CALL("BufferObject::bind", BIND, glBindBuffer, vertexBuffer->target(), vertexBuffer->name());
    // Without a program no attribute is declared, so none is pointed.
    if (!program)
        return;
    const auto& attributes = program->attributes();
    for (int i = 0; i < vertexBuffer->attributeCount(); ++i) {
        const VertexAttribute& attribute = vertexBuffer->attribute(i);
        const char* name = VertexBuffer::semanticName(attribute.semantic);
        const auto found = name ? attributes.find(name) : attributes.end();
        if (found == attributes.end() || found->second.location < 0)
            continue;
        const GLuint location = GLuint(found->second.location);
        const VertexAttributePointer format =
            VertexBuffer::pointerFormat(attribute, found->second.components, found->second.type);
        GL_CALL("Device::setVertexBuffer", STATE, glVertexAttribPointer, location, format.components, format.type,
                GLboolean(format.normalized), GLsizei(vertexBuffer->stride()),
                reinterpret_cast<const void*>(static_cast<intptr_t>(attribute.offset)));
        GL_CALL("Device::setVertexBuffer", STATE, glEnableVertexAttribArray, location);
    }
}

void Device::bindTextureUnit(int unit, GLenum target, GLuint texture, const char* activeMethod,
                             const char* bindMethod)
{
    GL_CALL(activeMethod, BIND, glActiveTexture, GLenum(GL_TEXTURE0 + unit));
    GL_CALL(bindMethod, BIND, glBindTexture, target, texture);
}

void Device::unbindSamplerSet()
{
    for (const SamplerSet::Entry& entry : samplerSet->entries())
        if (entry.texture)
            bindTextureUnit(entry.unit, entry.texture->target(), 0, "UnbindSampler::operator ()", "Texture::unbind");
}

void Device::setSamplerSet(const Ref<SamplerSet>& next)
{
    if (!samplerBinding)
        return;
    if (samplerSet)
        unbindSamplerSet();
    samplerSet = next;
    if (!samplerSet)
        return;
    for (const SamplerSet::Entry& entry : samplerSet->entries())
        if (entry.texture)
            bindTextureUnit(entry.unit, entry.texture->target(), entry.texture->handle(), "BindSampler::operator ()",
                            "Texture::bind");
}

void Device::setSampler(const std::string& name, const Ref<Texture>& texture)
{
    if (!samplerBinding || !texture)
        return;
    // Without a program there is no map to consult: unit 0, as for any
    // name a program lacks.
    const int unit = program ? program->samplers()[name].unit : 0;
    bindTextureUnit(unit, texture->target(), texture->handle(), "Device::setSampler", "Device::setSampler");
}

void Device::uploadMatrix4(int slot)
{
    if (!program || !program->usesStandardUniform(slot))
        return;
    record(UNIFORM, "Program::setUniformMatrix4fv", {double(slot)});
    program->setStandardMatrix4(slot, matrices4[slot]);
}

void Device::uploadMatrix3(int slot)
{
    if (!program || !program->usesStandardUniform(slot))
        return;
    record(UNIFORM, "Program::setUniformMatrix3fv", {double(slot)});
    program->setStandardMatrix3(slot, matrices3[slot - MATRIX4_SLOTS]);
}

void Device::setMatrix4(int slot, const float* matrix)
{
    if (slot < 0 || slot >= MATRIX4_SLOTS || !matrix) {
        Log::instance().printf("Device::setMatrix4: no 4x4 matrix slot %d", slot);
        return;
    }
    std::memcpy(matrices4[slot], matrix, sizeof(matrices4[slot]));
    uploadMatrix4(slot);
}

void Device::setMatrix3(int slot, const float* matrix)
{
    if (slot < MATRIX4_SLOTS || slot >= MATRIX4_SLOTS + MATRIX3_SLOTS || !matrix) {
        Log::instance().printf("Device::setMatrix3: no 3x3 matrix slot %d", slot);
        return;
    }
    std::memcpy(matrices3[slot - MATRIX4_SLOTS], matrix, sizeof(matrices3[0]));
    uploadMatrix3(slot);
}

const float* Device::matrix4(int slot) const
{
    return slot >= 0 && slot < MATRIX4_SLOTS ? matrices4[slot] : nullptr;
}

const float* Device::matrix3(int slot) const
{
    return slot >= MATRIX4_SLOTS && slot < MATRIX4_SLOTS + MATRIX3_SLOTS ? matrices3[slot - MATRIX4_SLOTS] : nullptr;
}

void Device::setClearColor(float r, float g, float b, float a)
{
    GL_CALL("Device::setClearColor", CLEAR, glClearColor, r, g, b, a);
}

void Device::setClearDepth(double depth)
{
    GL_CALL("Device::setClearDepth", CLEAR, glClearDepth, depth);
}

void Device::setClearStencil(int stencil)
{
    GL_CALL("Device::setClearStencil", CLEAR, glClearStencil, stencil);
}

void Device::clear(GLbitfield mask)
{
    GL_CALL("Device::clear", CLEAR, glClear, mask);
}

void Device::clearColorBuffer(int drawBuffer, const float rgba[4])
{
    // The record shows the colour, not where it lies.
    issue("Device::clearColorBuffer", __LINE__, CLEAR, "glClearBufferfv",
          {GL_COLOR, double(drawBuffer), rgba[0], rgba[1], rgba[2], rgba[3]},
          [&] { glClearBufferfv(GL_COLOR, drawBuffer, rgba); });
}

void Device::clearDepthStencilBuffer(float depth, int stencil)
{
    GL_CALL("Device::clearDepthStencilBuffer", CLEAR, glClearBufferfi, GLenum(GL_DEPTH_STENCIL), 0, depth, stencil);
}

void Device::drawArrays(int primitive, int first, int count)
{
    GL_CALL("Device::drawArrays", DRAW, glDrawArrays, primitiveEnum(primitive), first, count);
}

void Device::drawRangeElements(int primitive, unsigned start, unsigned end, int count, int firstIndex)
{
    // A negative first index would turn into an offset far beyond any buffer.
    if (firstIndex < 0) {
        Log::instance().printf("Device::drawRangeElements: negative first index %d", firstIndex);
        return;
    }
    const auto offset = reinterpret_cast<const void*>(static_cast<intptr_t>(firstIndex) * currentIndexSize);
    GL_CALL("Device::drawRangeElements", DRAW, glDrawRangeElements, primitiveEnum(primitive), start, end, count,
            currentIndexType, offset);
}

void Device::drawElementsInstanced(int primitive, int count, int firstIndex, int instances)
{
    if (firstIndex < 0) {
        Log::instance().printf("Device::drawElementsInstanced: negative first index %d", firstIndex);
        return;
    }
    const auto offset = reinterpret_cast<const void*>(static_cast<intptr_t>(firstIndex) * currentIndexSize);
    GL_CALL("Device::drawElementsInstanced", DRAW, glDrawElementsInstanced, primitiveEnum(primitive), count,
            currentIndexType, offset, instances);
}

void Device::resetDevice()
{
    counter.endFrame();

    setBlendState(BlendState());
    setDepthStencilState(DepthStencilState());
    setRasterizerState(RasterizerState());

    for (auto& matrix : matrices4)
        std::memcpy(matrix, IDENTITY4, sizeof(IDENTITY4));
    for (auto& matrix : matrices3)
        std::memcpy(matrix, IDENTITY3, sizeof(IDENTITY3));

    // The vertex array goes before the program, so that the program's
    // attribute arrays are turned off on the device's own array only.
    if (vertexArray) {
        record(BIND, "VertexArrayObject::unbind", {double(vertexArray->name())});
        vertexArray->unbind();
        vertexArray.reset();
        bindDefaultVertexArray();
    }
    if (program) {
        unbindProgram();
        program.reset();
    }
    if (vertexBuffer) {
        GL_CALL("BufferObject::unbind", BIND, glBindBuffer, vertexBuffer->target(), 0u);
        vertexBuffer.reset();
    }
    if (samplerSet) {
        unbindSamplerSet();
        samplerSet.reset();
    }

    discard = false;
    setCapability(GL_RASTERIZER_DISCARD, false, RESET);
    if (pointSizeFromProgram) {
        setCapability(GL_PROGRAM_POINT_SIZE, false, RESET);
        pointSizeFromProgram = false;
    }
    samplerBinding = true;
    programSwitching = true;
    setCapability(GL_CULL_FACE, true, RESET);
}

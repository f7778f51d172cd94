// The render device: compare-then-set state caches, bindings, standard
// matrices, clears and draws. Every GL call is counted, then checked.
#include "rend/Device.h"

#include "core/Log.h"
#include "rend/DeviceError.h"
#include "rend/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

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

template <class Table>
GLenum lookUp(const Table& table, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= std::size(table))
        return OUTSIDE_TABLE;
    return table[index];
}

// The module path of this file, worked out once: the checks run after every call.
const std::string& deviceSource()
{
    static const std::string source = modulePath(__FILE__);
    return source;
}

// The compiler built-in gives the caller's line, as checkGL does.
void checkDevice(const char* method, int line = __builtin_LINE())
{
    checkGLError(line, method, deviceSource().c_str());
}

const float IDENTITY4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float IDENTITY3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

const char* const SET_BLEND = "Device::setBlendState";
const char* const SET_DEPTH_STENCIL = "Device::setDepthStencilState";
const char* const SET_RASTERIZER = "Device::setRasterizerState";

} // namespace

GLenum blendFactorEnum(int factor) { return lookUp(BLEND_FACTORS, factor); }
GLenum blendEquationEnum(int equation) { return lookUp(BLEND_EQUATIONS, equation); }
GLenum stencilOperationEnum(int operation) { return lookUp(STENCIL_OPERATIONS, operation); }
GLenum frontFaceEnum(int face) { return lookUp(FRONT_FACES, face); }
GLenum cullFaceEnum(int face) { return lookUp(CULL_FACES, face); }
GLenum polygonOffsetModeEnum(int mode) { return lookUp(POLYGON_OFFSET_MODES, mode); }
GLenum primitiveEnum(int primitive) { return lookUp(PRIMITIVES, primitive); }

bool Device::vendorNotNvidia = true;

Device::Device()
{
    defaultArray = new VertexArrayObject();
    record(GLCallKind::Bind, "VertexArrayObject::create", {});
    defaultArray->create();
    record(GLCallKind::Bind, "VertexArrayObject::bind", {static_cast<double>(defaultArray->name())});
    defaultArray->bind();
    // GL starts with culling off; the cache starts with it on.
    setCapability(GL_CULL_FACE, true, "Device::Device");
    // GL starts blending with (ONE, ZERO) while the cache holds zero for all
    // four factors; without this a state asking for (ZERO, ZERO) right away
    // would find the cache equal and blend with GL's pair instead.
    record(GLCallKind::State, "glBlendFunc", {GL_ZERO, GL_ZERO});
    glBlendFunc(GL_ZERO, GL_ZERO);
    checkDevice("Device::Device");

    const GLubyte* vendor = glGetString(GL_VENDOR);
    checkDevice("Device::Device");
    vendorNotNvidia = !vendor || !std::strstr(reinterpret_cast<const char*>(vendor), "NVIDIA");
}

Device::~Device()
{
    // The references go with the members; the last one deletes the default array.
    record(GLCallKind::Bind, "VertexArrayObject::unbind", {});
    defaultArray->unbind();
}

void Device::setCapability(GLenum capability, bool on, const char* method, int line)
{
    record(GLCallKind::State, on ? "glEnable" : "glDisable", {static_cast<double>(capability)});
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    checkDevice(method, line);
}

void Device::setBlendState(const BlendState& s)
{
    const bool all = sendEveryState;

    if (all || s.bufferMask != blend.bufferMask) {
        for (GLuint i = 0; i < 4; ++i) {
            const unsigned bit = 1u << i;
            if (!all && ((s.bufferMask ^ blend.bufferMask) & bit) == 0)
                continue;
            const bool on = (s.bufferMask & bit) != 0;
            record(GLCallKind::State, on ? "glEnablei" : "glDisablei", {GL_BLEND, static_cast<double>(i)});
            if (on)
                glEnablei(GL_BLEND, i);
            else
                glDisablei(GL_BLEND, i);
            checkDevice(SET_BLEND);
        }
        blend.bufferMask = s.bufferMask;
    }

    if (s.enabled) {
        if (all || !blend.enabled) {
            if (!blend.enabled && s.bufferMask == 0)
                Log::instance().write("DETTE SKAL ALDRI SKJE MED BlendState!!!");
            setCapability(GL_BLEND, true, SET_BLEND);
            blend.enabled = true;
        }
        if (all || s.srcRGB != blend.srcRGB || s.srcAlpha != blend.srcAlpha || s.dstRGB != blend.dstRGB ||
            s.dstAlpha != blend.dstAlpha) {
            if (s.srcAlpha == 0 && s.dstAlpha == 0) {
                record(GLCallKind::State, "glBlendFunc",
                       {static_cast<double>(blendFactorEnum(s.srcRGB)), static_cast<double>(blendFactorEnum(s.dstRGB))});
                glBlendFunc(blendFactorEnum(s.srcRGB), blendFactorEnum(s.dstRGB));
            } else {
                record(GLCallKind::State, "glBlendFuncSeparate",
                       {static_cast<double>(blendFactorEnum(s.srcRGB)), static_cast<double>(blendFactorEnum(s.dstRGB)),
                        static_cast<double>(blendFactorEnum(s.srcAlpha)),
                        static_cast<double>(blendFactorEnum(s.dstAlpha))});
                glBlendFuncSeparate(blendFactorEnum(s.srcRGB), blendFactorEnum(s.dstRGB), blendFactorEnum(s.srcAlpha),
                                    blendFactorEnum(s.dstAlpha));
            }
            checkDevice(SET_BLEND);
            blend.srcRGB = s.srcRGB;
            blend.srcAlpha = s.srcAlpha;
            blend.dstRGB = s.dstRGB;
            blend.dstAlpha = s.dstAlpha;
        }
    } else if (all || blend.enabled) {
        // The factors stay cached as they were: GL keeps them too.
        setCapability(GL_BLEND, false, SET_BLEND);
        blend.enabled = false;
    }

    if (all || s.equation != blend.equation) {
        record(GLCallKind::State, "glBlendEquation", {static_cast<double>(blendEquationEnum(s.equation))});
        glBlendEquation(blendEquationEnum(s.equation));
        checkDevice(SET_BLEND);
        blend.equation = s.equation;
    }

    if (all || !std::equal(std::begin(s.colorMask), std::end(s.colorMask), std::begin(blend.colorMask))) {
        record(GLCallKind::State, "glColorMask",
               {double(s.colorMask[0]), double(s.colorMask[1]), double(s.colorMask[2]), double(s.colorMask[3])});
        glColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
        checkDevice(SET_BLEND);
        std::copy(std::begin(s.colorMask), std::end(s.colorMask), std::begin(blend.colorMask));
    }
}

void Device::setDepthStencilState(const DepthStencilState& s)
{
    const bool all = sendEveryState;
    DepthStencilState& c = depthStencil;

    if (s.depthTest) {
        if (all || !c.depthTest) {
            setCapability(GL_DEPTH_TEST, true, SET_DEPTH_STENCIL);
            c.depthTest = true;
        }
        if (all || s.depthFunction != c.depthFunction) {
            record(GLCallKind::State, "glDepthFunc", {static_cast<double>(compareFunctionEnum(s.depthFunction))});
            glDepthFunc(compareFunctionEnum(s.depthFunction));
            checkDevice(SET_DEPTH_STENCIL);
            c.depthFunction = s.depthFunction;
        }
    } else if (all || c.depthTest) {
        setCapability(GL_DEPTH_TEST, false, SET_DEPTH_STENCIL);
        c.depthTest = false;
    }

    if (all || s.depthWrite != c.depthWrite) {
        record(GLCallKind::State, "glDepthMask", {double(s.depthWrite)});
        glDepthMask(s.depthWrite);
        checkDevice(SET_DEPTH_STENCIL);
        c.depthWrite = s.depthWrite;
    }

    // The range travels with the clamp's switching on and is never compared
    // on its own.
    if (all || s.depthClamp != c.depthClamp) {
        setCapability(GL_DEPTH_CLAMP, s.depthClamp, SET_DEPTH_STENCIL);
        if (s.depthClamp) {
            const float nearest = std::min(s.depthNear, s.depthFar);
            const float farthest = std::max(s.depthNear, s.depthFar);
            record(GLCallKind::State, "glDepthRange", {nearest, farthest});
            glDepthRange(nearest, farthest);
            checkDevice(SET_DEPTH_STENCIL);
            c.depthNear = nearest;
            c.depthFar = farthest;
        }
        c.depthClamp = s.depthClamp;
    }

    if (s.stencilTest) {
        if (all || !c.stencilTest) {
            setCapability(GL_STENCIL_TEST, true, SET_DEPTH_STENCIL);
            c.stencilTest = true;
        }
        if (all || s.stencilFail != c.stencilFail || s.depthFail != c.depthFail || s.depthPass != c.depthPass) {
            record(GLCallKind::State, "glStencilOp",
                   {static_cast<double>(stencilOperationEnum(s.stencilFail)),
                    static_cast<double>(stencilOperationEnum(s.depthFail)),
                    static_cast<double>(stencilOperationEnum(s.depthPass))});
            glStencilOp(stencilOperationEnum(s.stencilFail), stencilOperationEnum(s.depthFail),
                        stencilOperationEnum(s.depthPass));
            checkDevice(SET_DEPTH_STENCIL);
            c.stencilFail = s.stencilFail;
            c.depthFail = s.depthFail;
            c.depthPass = s.depthPass;
        }
        // The write mask goes first. The same mask is the function's compare
        // mask, compared with what glStencilFunc last received, so a new mask
        // reaches both instead of leaving GL comparing with the old one.
        if (all || s.stencilMask != c.stencilMask) {
            record(GLCallKind::State, "glStencilMask", {static_cast<double>(s.stencilMask)});
            glStencilMask(s.stencilMask);
            checkDevice(SET_DEPTH_STENCIL);
            c.stencilMask = s.stencilMask;
        }
        if (all || s.stencilReference != c.stencilReference || s.stencilMask != stencilCompareMask ||
            s.stencilFunction != c.stencilFunction) {
            record(GLCallKind::State, "glStencilFunc",
                   {static_cast<double>(compareFunctionEnum(s.stencilFunction)),
                    static_cast<double>(s.stencilReference), static_cast<double>(s.stencilMask)});
            glStencilFunc(compareFunctionEnum(s.stencilFunction), s.stencilReference, s.stencilMask);
            checkDevice(SET_DEPTH_STENCIL);
            c.stencilReference = s.stencilReference;
            c.stencilFunction = s.stencilFunction;
            stencilCompareMask = s.stencilMask;
        }
    } else if (all || c.stencilTest) {
        setCapability(GL_STENCIL_TEST, false, SET_DEPTH_STENCIL);
        c.stencilTest = false;
    }
}

void Device::setRasterizerState(const RasterizerState& s)
{
    const bool all = sendEveryState;
    RasterizerState& c = rasterizer;

    if (all || s.cullEnabled != c.cullEnabled) {
        setCapability(GL_CULL_FACE, s.cullEnabled, SET_RASTERIZER);
        c.cullEnabled = s.cullEnabled;
    }
    // Face orientation and culled side are kept even while culling is off.
    if (all || s.frontFace != c.frontFace) {
        record(GLCallKind::State, "glFrontFace", {static_cast<double>(frontFaceEnum(s.frontFace))});
        glFrontFace(frontFaceEnum(s.frontFace));
        checkDevice(SET_RASTERIZER);
        c.frontFace = s.frontFace;
    }
    if (all || s.cullFace != c.cullFace) {
        record(GLCallKind::State, "glCullFace", {static_cast<double>(cullFaceEnum(s.cullFace))});
        glCullFace(cullFaceEnum(s.cullFace));
        checkDevice(SET_RASTERIZER);
        c.cullFace = s.cullFace;
    }
    if (all || s.scissorTest != c.scissorTest) {
        setCapability(GL_SCISSOR_TEST, s.scissorTest, SET_RASTERIZER);
        c.scissorTest = s.scissorTest;
    }

    // Sizes within a tenth of the cached one are the same size.
    if (all || std::fabs(s.pointSize - c.pointSize) > 0.1f) {
        record(GLCallKind::State, "glPointSize", {s.pointSize});
        glPointSize(s.pointSize);
        checkDevice(SET_RASTERIZER);
        c.pointSize = s.pointSize;
    }
    if (all || std::fabs(s.lineWidth - c.lineWidth) > 0.1f) {
        record(GLCallKind::State, "glLineWidth", {s.lineWidth});
        glLineWidth(s.lineWidth);
        checkDevice(SET_RASTERIZER);
        c.lineWidth = s.lineWidth;
    }

    struct Clamp {
        GLenum target;
        bool wanted;
        bool& cached;
    };
    const Clamp clamps[] = {
        {GL_CLAMP_FRAGMENT_COLOR, s.clampFragmentColor, c.clampFragmentColor},
        {GL_CLAMP_VERTEX_COLOR, s.clampVertexColor, c.clampVertexColor},
        {GL_CLAMP_READ_COLOR, s.clampReadColor, c.clampReadColor},
    };
    for (const Clamp& clamp : clamps) {
        if (!all && clamp.wanted == clamp.cached)
            continue;
        const GLenum value = clamp.wanted ? GL_TRUE : GL_FALSE;
        record(GLCallKind::State, "glClampColor", {static_cast<double>(clamp.target), static_cast<double>(value)});
        glClampColor(clamp.target, value);
        checkDevice(SET_RASTERIZER);
        clamp.cached = clamp.wanted;
    }

    if (s.polygonOffset) {
        // Offset on is sent every time: the factors are not compared.
        if (s.polygonOffsetMode != c.polygonOffsetMode)
            setCapability(polygonOffsetModeEnum(c.polygonOffsetMode), false, SET_RASTERIZER);
        setCapability(polygonOffsetModeEnum(s.polygonOffsetMode), true, SET_RASTERIZER);
        record(GLCallKind::State, "glPolygonOffset", {s.offsetFactor, s.offsetUnits});
        glPolygonOffset(s.offsetFactor, s.offsetUnits);
        checkDevice(SET_RASTERIZER);
        c.polygonOffset = true;
        c.polygonOffsetMode = s.polygonOffsetMode;
        c.offsetFactor = s.offsetFactor;
        c.offsetUnits = s.offsetUnits;
    } else if (all || c.polygonOffset) {
        setCapability(polygonOffsetModeEnum(c.polygonOffsetMode), false, SET_RASTERIZER);
        c.polygonOffset = false;
    }
}

void Device::programPointSize(bool enabled)
{
    if (!sendEveryState && enabled == pointSizeFromProgram)
        return;
    setCapability(GL_PROGRAM_POINT_SIZE, enabled, "Device::programPointSize");
    pointSizeFromProgram = enabled;
}

void Device::setRasterizerDiscard(bool enabled)
{
    setCapability(GL_RASTERIZER_DISCARD, enabled, "Device::setRasterizerDiscard");
    discard = enabled;
}

void Device::setFramebuffer(const Ref<Framebuffer>& target)
{
    if (framebuffer) {
        record(GLCallKind::Bind, "Framebuffer::unbind", {static_cast<double>(framebuffer->handle())});
        framebuffer->unbind();
    }
    framebuffer = target;
    if (!framebuffer)
        return;
    record(GLCallKind::Bind, "Framebuffer::bind", {static_cast<double>(framebuffer->handle())});
    framebuffer->bind();
    const int width = framebuffer->width();
    const int height = framebuffer->height();
    record(GLCallKind::State, "glViewport", {0, 0, double(width), double(height)});
    glViewport(0, 0, width, height);
    checkDevice("Device::setFramebuffer");
    record(GLCallKind::State, "glScissor", {0, 0, double(width), double(height)});
    glScissor(0, 0, width, height);
    checkDevice("Device::setFramebuffer");
}

void Device::setBackbuffer(int width, int height)
{
    // Without a framebuffer the back buffer is already bound and the viewport
    // is whatever its user made it.
    if (!framebuffer)
        return;
    record(GLCallKind::Bind, "Framebuffer::unbind", {static_cast<double>(framebuffer->handle())});
    framebuffer->unbind();
    framebuffer.reset();
    record(GLCallKind::State, "glDrawBuffer", {GL_BACK});
    glDrawBuffer(GL_BACK);
    checkDevice("Device::setBackbuffer");
    record(GLCallKind::State, "glReadBuffer", {GL_BACK});
    glReadBuffer(GL_BACK);
    checkDevice("Device::setBackbuffer");
    record(GLCallKind::State, "glViewport", {0, 0, double(width), double(height)});
    glViewport(0, 0, width, height);
    checkDevice("Device::setBackbuffer");
    record(GLCallKind::State, "glScissor", {0, 0, double(width), double(height)});
    glScissor(0, 0, width, height);
    checkDevice("Device::setBackbuffer");
}

void Device::unbindProgram()
{
    for (const auto& [name, attribute] : program->attributes()) {
        if (attribute.location < 0)
            continue;
        record(GLCallKind::State, "glDisableVertexAttribArray", {double(attribute.location)});
        glDisableVertexAttribArray(static_cast<GLuint>(attribute.location));
        checkDevice("DisableVertexAttribArray::operator ()");
    }
    record(GLCallKind::Bind, "Program::unbind", {static_cast<double>(program->handle())});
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
    record(GLCallKind::Bind, "Program::bind", {static_cast<double>(program->handle())});
    program->bind();

    // The per-pass matrices; the others reach a program when they are set.
    const unsigned mask = program->standardUniformMask();
    const auto& uniforms = program->uniforms();
    for (int slot : {UniformProjectionMatrix, UniformProjectionMatrixInverse, UniformTextureMatrix,
                     UniformShadowMatrix}) {
        const char* name = standardUniformName(slot);
        if ((mask & (1u << slot)) == 0 || uniforms.find(name) == uniforms.end())
            continue;
        record(GLCallKind::Uniform, "Program::setUniformMatrix4fv", {double(slot)});
        program->setUniformMatrix4fv(name, matrices4[slot]);
    }
    const char* viewNormal = standardUniformName(UniformViewNormalMatrix);
    if ((mask & (1u << UniformViewNormalMatrix)) != 0 && uniforms.find(viewNormal) != uniforms.end()) {
        record(GLCallKind::Uniform, "Program::setUniformMatrix3fv", {double(UniformViewNormalMatrix)});
        program->setUniformMatrix3fv(viewNormal, matrices3[UniformViewNormalMatrix - MATRIX4_SLOTS]);
    }
}

void Device::setVertexArrayObject(const Ref<VertexArrayObject>& next)
{
    if (!next) {
        vertexArray.reset();
        record(GLCallKind::Bind, "VertexArrayObject::bind", {static_cast<double>(defaultArray->name())});
        defaultArray->bind();
        return;
    }
    vertexArray = next;
    record(GLCallKind::Bind, "VertexArrayObject::bind", {static_cast<double>(vertexArray->name())});
    vertexArray->bind();
    if (vertexArray->indexSize() == 2) {
        currentIndexType = GL_UNSIGNED_SHORT;
        currentIndexSize = 2;
    } else {
        currentIndexType = GL_UNSIGNED_INT;
        currentIndexSize = 4;
    }
}

void Device::setVertexBuffer(const Ref<VertexBuffer>& next)
{
    vertexBuffer = next;
    if (!vertexBuffer)
        return;
    record(GLCallKind::Bind, "glBindBuffer",
           {static_cast<double>(vertexBuffer->target()), static_cast<double>(vertexBuffer->name())});
    glBindBuffer(vertexBuffer->target(), vertexBuffer->name());
    checkDevice("BufferObject::bind");
    // Without a program no attribute is declared, so none is pointed.
    if (!program)
        return;
    const auto& attributes = program->attributes();
    for (int i = 0; i < vertexBuffer->attributeCount(); ++i) {
        const VertexAttribute& attribute = vertexBuffer->attribute(i);
        const char* name = VertexBuffer::semanticName(attribute.semantic);
        if (!name)
            continue;
        const auto found = attributes.find(name);
        if (found == attributes.end() || found->second.location < 0)
            continue;
        const GLuint location = static_cast<GLuint>(found->second.location);
        const VertexAttributePointer format =
            VertexBuffer::pointerFormat(attribute, found->second.components, found->second.type);
        record(GLCallKind::State, "glVertexAttribPointer",
               {double(location), double(format.components), double(format.type), double(format.normalized),
                double(vertexBuffer->stride()), double(attribute.offset)});
        glVertexAttribPointer(location, format.components, format.type, format.normalized, vertexBuffer->stride(),
                              reinterpret_cast<const void*>(static_cast<intptr_t>(attribute.offset)));
        checkDevice("Device::setVertexBuffer");
        record(GLCallKind::State, "glEnableVertexAttribArray", {double(location)});
        glEnableVertexAttribArray(location);
        checkDevice("Device::setVertexBuffer");
    }
}

void Device::unbindSamplerSet()
{
    for (const SamplerSet::Entry& entry : samplerSet->entries()) {
        if (!entry.texture)
            continue;
        record(GLCallKind::Bind, "glActiveTexture", {double(GL_TEXTURE0 + entry.unit)});
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unit));
        checkDevice("UnbindSampler::operator ()");
        record(GLCallKind::Bind, "glBindTexture", {double(entry.texture->target()), 0});
        glBindTexture(entry.texture->target(), 0);
        checkDevice("Texture::unbind");
    }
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
    for (const SamplerSet::Entry& entry : samplerSet->entries()) {
        if (!entry.texture)
            continue;
        record(GLCallKind::Bind, "glActiveTexture", {double(GL_TEXTURE0 + entry.unit)});
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unit));
        checkDevice("BindSampler::operator ()");
        record(GLCallKind::Bind, "glBindTexture",
               {double(entry.texture->target()), double(entry.texture->handle())});
        glBindTexture(entry.texture->target(), entry.texture->handle());
        checkDevice("Texture::bind");
    }
}

void Device::setSampler(const std::string& name, const Ref<Texture>& texture)
{
    if (!samplerBinding || !texture)
        return;
    // Without a program there is no map to consult: unit 0, as for any
    // name a program lacks.
    const int unit = program ? program->samplers()[name].unit : 0;
    record(GLCallKind::Bind, "glActiveTexture", {double(GL_TEXTURE0 + unit)});
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    checkDevice("Device::setSampler");
    record(GLCallKind::Bind, "glBindTexture", {double(texture->target()), double(texture->handle())});
    glBindTexture(texture->target(), texture->handle());
    checkDevice("Device::setSampler");
}

void Device::setMatrix4(int slot, const float* matrix)
{
    if (slot < 0 || slot >= MATRIX4_SLOTS || !matrix) {
        Log::instance().printf("Device::setMatrix4: no 4x4 matrix slot %d", slot);
        return;
    }
    std::memcpy(matrices4[slot], matrix, sizeof(matrices4[slot]));
    if (program && (program->standardUniformMask() & (1u << slot)) != 0) {
        record(GLCallKind::Uniform, "Program::setUniformMatrix4fv", {double(slot)});
        program->setUniformMatrix4fv(standardUniformName(slot), matrices4[slot]);
    }
}

void Device::setMatrix3(int slot, const float* matrix)
{
    if (slot < MATRIX4_SLOTS || slot >= MATRIX4_SLOTS + MATRIX3_SLOTS || !matrix) {
        Log::instance().printf("Device::setMatrix3: no 3x3 matrix slot %d", slot);
        return;
    }
    float* stored = matrices3[slot - MATRIX4_SLOTS];
    std::memcpy(stored, matrix, sizeof(matrices3[0]));
    if (program && (program->standardUniformMask() & (1u << slot)) != 0) {
        record(GLCallKind::Uniform, "Program::setUniformMatrix3fv", {double(slot)});
        program->setUniformMatrix3fv(standardUniformName(slot), stored);
    }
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
    record(GLCallKind::Clear, "glClearColor", {r, g, b, a});
    glClearColor(r, g, b, a);
    checkDevice("Device::setClearColor");
}

void Device::setClearDepth(double depth)
{
    record(GLCallKind::Clear, "glClearDepth", {depth});
    glClearDepth(depth);
    checkDevice("Device::setClearDepth");
}

void Device::setClearStencil(int stencil)
{
    record(GLCallKind::Clear, "glClearStencil", {double(stencil)});
    glClearStencil(stencil);
    checkDevice("Device::setClearStencil");
}

void Device::clear(GLbitfield mask)
{
    record(GLCallKind::Clear, "glClear", {double(mask)});
    glClear(mask);
    checkDevice("Device::clear");
}

void Device::clearColorBuffer(int drawBuffer, const float rgba[4])
{
    record(GLCallKind::Clear, "glClearBufferfv", {GL_COLOR, double(drawBuffer), rgba[0], rgba[1], rgba[2], rgba[3]});
    glClearBufferfv(GL_COLOR, drawBuffer, rgba);
    checkDevice("Device::clearColorBuffer");
}

void Device::clearDepthStencilBuffer(float depth, int stencil)
{
    record(GLCallKind::Clear, "glClearBufferfi", {GL_DEPTH_STENCIL, 0, depth, double(stencil)});
    glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    checkDevice("Device::clearDepthStencilBuffer");
}

void Device::drawArrays(int primitive, int first, int count)
{
    const GLenum mode = primitiveEnum(primitive);
    record(GLCallKind::Draw, "glDrawArrays", {double(mode), double(first), double(count)});
    glDrawArrays(mode, first, count);
    checkDevice("Device::drawArrays");
}

void Device::drawRangeElements(int primitive, unsigned start, unsigned end, int count, int firstIndex)
{
    // A negative first index would turn into an offset far beyond any buffer.
    if (firstIndex < 0) {
        Log::instance().printf("Device::drawRangeElements: negative first index %d", firstIndex);
        return;
    }
    const GLenum mode = primitiveEnum(primitive);
    const GLintptr offset = static_cast<GLintptr>(firstIndex) * currentIndexSize;
    record(GLCallKind::Draw, "glDrawRangeElements",
           {double(mode), double(start), double(end), double(count), double(currentIndexType), double(offset)});
    glDrawRangeElements(mode, start, end, count, currentIndexType, reinterpret_cast<const void*>(offset));
    checkDevice("Device::drawRangeElements");
}

void Device::drawElementsInstanced(int primitive, int count, int firstIndex, int instances)
{
    if (firstIndex < 0) {
        Log::instance().printf("Device::drawElementsInstanced: negative first index %d", firstIndex);
        return;
    }
    const GLenum mode = primitiveEnum(primitive);
    const GLintptr offset = static_cast<GLintptr>(firstIndex) * currentIndexSize;
    record(GLCallKind::Draw, "glDrawElementsInstanced",
           {double(mode), double(count), double(currentIndexType), double(offset), double(instances)});
    glDrawElementsInstanced(mode, count, currentIndexType, reinterpret_cast<const void*>(offset), instances);
    checkDevice("Device::drawElementsInstanced");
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

    if (program) {
        unbindProgram();
        program.reset();
    }
    if (vertexBuffer) {
        record(GLCallKind::Bind, "glBindBuffer", {static_cast<double>(vertexBuffer->target()), 0});
        glBindBuffer(vertexBuffer->target(), 0);
        checkDevice("BufferObject::unbind");
        vertexBuffer.reset();
    }
    if (vertexArray) {
        record(GLCallKind::Bind, "VertexArrayObject::unbind", {static_cast<double>(vertexArray->name())});
        vertexArray->unbind();
        vertexArray.reset();
        record(GLCallKind::Bind, "VertexArrayObject::bind", {static_cast<double>(defaultArray->name())});
        defaultArray->bind();
    }
    if (samplerSet) {
        unbindSamplerSet();
        samplerSet.reset();
    }

    discard = false;
    setCapability(GL_RASTERIZER_DISCARD, false, "Device::resetDevice");
    if (pointSizeFromProgram) {
        setCapability(GL_PROGRAM_POINT_SIZE, false, "Device::resetDevice");
        pointSizeFromProgram = false;
    }
    samplerBinding = true;
    programSwitching = true;
    setCapability(GL_CULL_FACE, true, "Device::resetDevice");
}

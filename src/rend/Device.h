// The one render device: current bindings, a shadow copy of the fixed-function
// GL state, the standard matrix block, clears and draws.
#pragma once

#include "core/Object.h"
#include "rend/BufferObject.h"
#include "rend/DeviceState.h"
#include "rend/DriverFacts.h"
#include "rend/Framebuffer.h"
#include "rend/GLCallCounter.h"
#include "rend/GLTable.h"
#include "rend/Program.h"
#include "rend/SamplerSet.h"
#include "rend/Texture.h"
#include "rend/VertexArrayObject.h"

#include <GL/glew.h>

#include <initializer_list>

// GL enums of the state tables; OUTSIDE_TABLE for an index outside a table.
GLenum blendFactorEnum(int factor);
GLenum blendEquationEnum(int equation);
GLenum stencilOperationEnum(int operation);
GLenum frontFaceEnum(int face);
GLenum cullFaceEnum(int face);
GLenum polygonOffsetModeEnum(int mode);
GLenum primitiveEnum(int primitive);

class Device : public Object {
public:
    static constexpr int MATRIX4_SLOTS = 11;
    static constexpr int MATRIX3_SLOTS = 4;

    // Needs a current core context.
    Device();
    ~Device() override;

    void setBlendState(const BlendState& state);
    void setDepthStencilState(const DepthStencilState& state);
    void setRasterizerState(const RasterizerState& state);
    void programPointSize(bool enabled);
    void setRasterizerDiscard(bool enabled);

    // Rebinds even when the framebuffer is already current; an empty
    // reference leaves the window's back buffer bound without a viewport.
    void setFramebuffer(const Ref<Framebuffer>& framebuffer);
    // Returns to the back buffer only when a framebuffer is current.
    void setBackbuffer(int width, int height);

    // Unbinds the current program and binds the new one, even when it is the
    // same, then gives it the per-pass standard matrices. The old program's
    // attribute arrays are disabled only on the device's own vertex array: a
    // caller's array keeps what its builder enabled. Does nothing while
    // switching is locked.
    void setProgram(const Ref<Program>& program);
    // Binds the vertex array and draws with its index size from now on; an
    // empty reference binds the default vertex array and keeps the index type.
    void setVertexArrayObject(const Ref<VertexArrayObject>& vertexArray);
    // Binds the buffer and points the current program's attributes at its
    // records, matched by semantic name, on the device's own vertex array
    // (bound again first if a caller's was); records the program does not
    // declare are skipped.
    void setVertexBuffer(const Ref<VertexBuffer>& buffer);
    // Unbinds the current set's textures and binds the new set's.
    void setSamplerSet(const Ref<SamplerSet>& samplers);
    // Binds a texture to the unit the current program gives the sampler
    // name; a name it lacks is added with unit 0. Nothing is cached.
    void setSampler(const std::string& name, const Ref<Texture>& texture);

    // Slot 0-10, sixteen row-major floats; uploaded at once when the current
    // program uses that standard uniform.
    void setMatrix4(int slot, const float* matrix);
    // Slot 11-14, nine row-major floats.
    void setMatrix3(int slot, const float* matrix);
    const float* matrix4(int slot) const;
    const float* matrix3(int slot) const;

    void setClearColor(float r, float g, float b, float a);
    void setClearDepth(double depth);
    void setClearStencil(int stencil);
    void clear(GLbitfield mask);
    void clearColorBuffer(int drawBuffer, const float rgba[4]);
    void clearDepthStencilBuffer(float depth, int stencil);

    void drawArrays(int primitive, int first, int count);
    // Offsets are in indices; the index size of the current vertex array
    // turns them into bytes.
    void drawRangeElements(int primitive, unsigned start, unsigned end, int count, int firstIndex);
    void drawElementsInstanced(int primitive, int count, int firstIndex, int instances);

    // Back to the base state at the start of a frame; also closes the call
    // counter's frame.
    void resetDevice();

    // Locks that let a scene state keep its program and samplers against
    // nested states; resetDevice opens both.
    void setProgramSwitching(bool enabled) { programSwitching = enabled; }
    bool programSwitchingEnabled() const { return programSwitching; }
    void setSamplerBinding(bool enabled) { samplerBinding = enabled; }
    bool samplerBindingEnabled() const { return samplerBinding; }

    // Debugging switch: every state is sent on every set, as if the cache
    // were always stale, to tell a cache fault from a rendering fault.
    void setSendEveryState(bool enabled) { sendEveryState = enabled; }
    bool sendsEveryState() const { return sendEveryState; }

    GLCallCounter& callCounter() { return counter; }
    const GLCallCounter& callCounter() const { return counter; }

    const BlendState& blendCache() const { return blend; }
    const DepthStencilState& depthStencilCache() const { return depthStencil; }
    const RasterizerState& rasterizerCache() const { return rasterizer; }
    const Ref<Framebuffer>& currentFramebuffer() const { return framebuffer; }
    const Ref<Program>& currentProgram() const { return program; }
    const Ref<SamplerSet>& currentSamplerSet() const { return samplerSet; }
    const Ref<VertexBuffer>& currentVertexBuffer() const { return vertexBuffer; }
    const Ref<VertexArrayObject>& currentVertexArrayObject() const { return vertexArray; }
    const Ref<VertexArrayObject>& defaultVertexArrayObject() const { return defaultArray; }
    GLenum indexType() const { return currentIndexType; }
    int indexSize() const { return currentIndexSize; }
    bool rasterizerDiscard() const { return discard; }
    bool programPointSizeEnabled() const { return pointSizeFromProgram; }

    // What this driver can do, read by the constructor.
    const DriverFacts& driverFacts() const { return facts; }

private:
    // The one path of the device's GL calls: counted (and shown to an
    // observer) under the function's name with the given arguments, made,
    // then checked for the method at the line. GL_CALL in Device.cpp fills
    // in the name, the arguments and the line.
    template <class Make>
    void issue(const char* method, int line, GLCallKind kind, const char* function,
               std::initializer_list<double> arguments, Make make);
    template <class Function, class... Arguments>
    void call(const char* method, int line, GLCallKind kind, const char* function, Function glFunction,
              Arguments... arguments);
    // A bind a wrapper makes itself ("Program::bind"): counted here, made and
    // checked by the wrapper.
    void record(GLCallKind kind, const char* what, std::initializer_list<double> arguments)
    {
        counter.record(kind, what, arguments);
    }

    // glEnable or glDisable of one capability; the check names the caller's line.
    void setCapability(GLenum capability, bool on, const char* method, int line = __builtin_LINE());
    // A capability as a cached state value.
    void switchCapability(bool& cached, bool wanted, GLenum capability, const char* method,
                          int line = __builtin_LINE());
    void sendBlendingDrawBuffers(unsigned from, unsigned to);
    void sendBlendFactors(const BlendState& state);
    void sendDepthClamp(const DepthStencilState& state);
    void setViewportAndScissor(int width, int height, const char* method);
    void bindTextureUnit(int unit, GLenum target, GLuint texture, const char* activeMethod, const char* bindMethod);
    void uploadMatrix4(int slot);
    void uploadMatrix3(int slot);
    // Unbinds the program, its attribute arrays disabled first when the
    // device's own vertex array is bound.
    void unbindProgram();
    void unbindSamplerSet();
    void bindDefaultVertexArray();

    Ref<Framebuffer> framebuffer;
    Ref<Program> program;
    Ref<VertexBuffer> vertexBuffer;
    Ref<SamplerSet> samplerSet;
    Ref<VertexArrayObject> vertexArray;
    // A core profile draws nothing without a vertex array bound, so this one
    // is bound whenever no other is.
    Ref<VertexArrayObject> defaultArray;
    GLenum currentIndexType = GL_UNSIGNED_SHORT;
    int currentIndexSize = 2;
    BlendState blend;
    DepthStencilState depthStencil;
    // The compare mask last sent with glStencilFunc, kept apart from the
    // write mask so that a change of the mask reaches both.
    uint32_t stencilCompareMask = 0xFFFFFFFFu;
    RasterizerState rasterizer;
    float matrices4[MATRIX4_SLOTS][16] = {};
    float matrices3[MATRIX3_SLOTS][9] = {};
    bool programSwitching = true;
    bool samplerBinding = true;
    bool discard = false;
    bool pointSizeFromProgram = false;
    bool sendEveryState = false;
    GLCallCounter counter;
    DriverFacts facts;
};

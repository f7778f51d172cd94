// The driver taken out: GL 1.x entry points defined in front of libGL's,
// GLEW's pointers swapped for no-ops, both put back when it ends.
#include "NullDriver.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <set>
#include <vector>

namespace {

// While set, the GL entry points the frame uses return at once.
bool nullDriver = false;

// RTLD_NEXT finds the next definition of the name after this object in lookup order, i.e. libGL's,
// which the forwarders below call through.
template <class Function>
Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The GL 1.x functions are exported by libGL itself, not reached through
// GLEW's pointers: these definitions stand in front of them and pass each
// call on unless the driver is taken out.
#define FORWARD(result, name, parameters, arguments)                                                  \
    extern "C" result name parameters                                                                   \
    {                                                                                                   \
        static const auto real = realFunction<result(*) parameters>(#name);                           \
        if (nullDriver)                                                                                 \
            return result();                                                                            \
        return real arguments;                                                                          \
    }
// Each forwarder resolves its real function once, on its first call, whether or not the driver is
// taken out. While nullDriver is set it returns result(): nothing for void, and 0 (GL_NO_ERROR)
// for glGetError.
FORWARD(void, glEnable, (GLenum a), (a))
FORWARD(void, glDisable, (GLenum a), (a))
FORWARD(void, glBlendFunc, (GLenum a, GLenum b), (a, b))
FORWARD(void, glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))
FORWARD(void, glDepthFunc, (GLenum a), (a))
FORWARD(void, glDepthMask, (GLboolean a), (a))
FORWARD(void, glDepthRange, (GLclampd a, GLclampd b), (a, b))
FORWARD(void, glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
FORWARD(void, glStencilMask, (GLuint a), (a))
FORWARD(void, glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))
FORWARD(void, glFrontFace, (GLenum a), (a))
FORWARD(void, glCullFace, (GLenum a), (a))
FORWARD(void, glPointSize, (GLfloat a), (a))
FORWARD(void, glLineWidth, (GLfloat a), (a))
FORWARD(void, glPolygonOffset, (GLfloat a, GLfloat b), (a, b))
FORWARD(void, glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
FORWARD(void, glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
FORWARD(void, glDrawBuffer, (GLenum a), (a))
FORWARD(void, glReadBuffer, (GLenum a), (a))
FORWARD(void, glBindTexture, (GLenum a, GLuint b), (a, b))
FORWARD(void, glDrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))
FORWARD(void, glClear, (GLbitfield a), (a))
FORWARD(GLenum, glGetError, (void), ())
#undef FORWARD

namespace {

// The 1 << 20 = 1,048,576-byte block handed out by the no-op glMapBuffer. It is allocated once and
// shared by every mapping.
void* scratch()
{
    static std::vector<unsigned char> block(1 << 20);
    return block.data();
}

} // namespace

// GLEW's pointers for the rest, kept while they are swapped for no-ops.
struct NullDriver::Pointers {
    // One field for each GLEW pointer the constructor swaps. current() fills them by position, so
    // the field order and its list must agree.
    PFNGLBINDBUFFERPROC bindBuffer;
    PFNGLBUFFERDATAPROC bufferData;
    PFNGLMAPBUFFERPROC mapBuffer;
    PFNGLUNMAPBUFFERPROC unmapBuffer;
    PFNGLUSEPROGRAMPROC useProgram;
    PFNGLBINDSAMPLERPROC bindSampler;
    PFNGLBINDVERTEXARRAYPROC bindVertexArray;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLDRAWBUFFERSPROC drawBuffers;
    PFNGLACTIVETEXTUREPROC activeTexture;
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray;
    PFNGLUNIFORM1FPROC uniform1f;
    PFNGLUNIFORM1FVPROC uniform1fv;
    PFNGLUNIFORM2FPROC uniform2f;
    PFNGLUNIFORM3FPROC uniform3f;
    PFNGLUNIFORM3FVPROC uniform3fv;
    PFNGLUNIFORM4FVPROC uniform4fv;
    PFNGLUNIFORMMATRIX3FVPROC uniformMatrix3fv;
    PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv;
    PFNGLENABLEIPROC enablei;
    PFNGLDISABLEIPROC disablei;
    PFNGLDRAWRANGEELEMENTSPROC drawRangeElements;
    PFNGLDRAWELEMENTSINSTANCEDPROC drawElementsInstanced;
    PFNGLCLEARBUFFERFVPROC clearBufferfv;
    PFNGLCLEARBUFFERFIPROC clearBufferfi;
    PFNGLCLAMPCOLORPROC clampColor;
    PFNGLBLENDFUNCSEPARATEPROC blendFuncSeparate;
    PFNGLBLENDEQUATIONPROC blendEquation;

    // A snapshot of GLEW's live pointers. Adding a function means adding a field, an entry here in
    // the same place, a line in restore() and a no-op in the constructor.
    static Pointers current()
    {
        return {__glewBindBuffer, __glewBufferData, __glewMapBuffer, __glewUnmapBuffer, __glewUseProgram,
                __glewBindSampler, __glewBindVertexArray, __glewBindFramebuffer, __glewDrawBuffers,
                __glewActiveTexture, __glewVertexAttribPointer, __glewEnableVertexAttribArray,
                __glewDisableVertexAttribArray, __glewUniform1f, __glewUniform1fv, __glewUniform2f,
                __glewUniform3f, __glewUniform3fv, __glewUniform4fv, __glewUniformMatrix3fv, __glewUniformMatrix4fv,
                __glewEnablei, __glewDisablei, __glewDrawRangeElements, __glewDrawElementsInstanced,
                __glewClearBufferfv, __glewClearBufferfi, __glewClampColor, __glewBlendFuncSeparate,
                __glewBlendEquation};
    }
    // Writes every saved pointer back into GLEW's globals.
    void restore() const
    {
        __glewBindBuffer = bindBuffer;
        __glewBufferData = bufferData;
        __glewMapBuffer = mapBuffer;
        __glewUnmapBuffer = unmapBuffer;
        __glewUseProgram = useProgram;
        __glewBindSampler = bindSampler;
        __glewBindVertexArray = bindVertexArray;
        __glewBindFramebuffer = bindFramebuffer;
        __glewDrawBuffers = drawBuffers;
        __glewActiveTexture = activeTexture;
        __glewVertexAttribPointer = vertexAttribPointer;
        __glewEnableVertexAttribArray = enableVertexAttribArray;
        __glewDisableVertexAttribArray = disableVertexAttribArray;
        __glewUniform1f = uniform1f;
        __glewUniform1fv = uniform1fv;
        __glewUniform2f = uniform2f;
        __glewUniform3f = uniform3f;
        __glewUniform3fv = uniform3fv;
        __glewUniform4fv = uniform4fv;
        __glewUniformMatrix3fv = uniformMatrix3fv;
        __glewUniformMatrix4fv = uniformMatrix4fv;
        __glewEnablei = enablei;
        __glewDisablei = disablei;
        __glewDrawRangeElements = drawRangeElements;
        __glewDrawElementsInstanced = drawElementsInstanced;
        __glewClearBufferfv = clearBufferfv;
        __glewClearBufferfi = clearBufferfi;
        __glewClampColor = clampColor;
        __glewBlendFuncSeparate = blendFuncSeparate;
        __glewBlendEquation = blendEquation;
    }
};

// Saves GLEW's pointers before overwriting them; saved owns the heap copy until the destructor.
// Captureless lambdas convert to plain function pointers, so each one can be assigned directly.
NullDriver::NullDriver()
    : saved(new Pointers(Pointers::current()))
{
    __glewBindBuffer = [](GLenum, GLuint) {};
    __glewBufferData = [](GLenum, GLsizeiptr, const void*, GLenum) {};
    // Returns the scratch block rather than null, so callers that write into a mapped buffer still
    // have memory to write to.
    __glewMapBuffer = [](GLenum, GLenum) -> void* { return scratch(); };
    // GL_TRUE reports the buffer's contents as intact, so callers take the unmap as succeeded.
    __glewUnmapBuffer = [](GLenum) -> GLboolean { return GL_TRUE; };
    __glewUseProgram = [](GLuint) {};
    __glewBindSampler = [](GLuint, GLuint) {};
    __glewBindVertexArray = [](GLuint) {};
    __glewBindFramebuffer = [](GLenum, GLuint) {};
    __glewDrawBuffers = [](GLsizei, const GLenum*) {};
    __glewActiveTexture = [](GLenum) {};
    __glewVertexAttribPointer = [](GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {};
    __glewEnableVertexAttribArray = [](GLuint) {};
    __glewDisableVertexAttribArray = [](GLuint) {};
    __glewUniform1f = [](GLint, GLfloat) {};
    __glewUniform1fv = [](GLint, GLsizei, const GLfloat*) {};
    __glewUniform2f = [](GLint, GLfloat, GLfloat) {};
    __glewUniform3f = [](GLint, GLfloat, GLfloat, GLfloat) {};
    __glewUniform3fv = [](GLint, GLsizei, const GLfloat*) {};
    __glewUniform4fv = [](GLint, GLsizei, const GLfloat*) {};
    __glewUniformMatrix3fv = [](GLint, GLsizei, GLboolean, const GLfloat*) {};
    __glewUniformMatrix4fv = [](GLint, GLsizei, GLboolean, const GLfloat*) {};
    __glewEnablei = [](GLenum, GLuint) {};
    __glewDisablei = [](GLenum, GLuint) {};
    __glewDrawRangeElements = [](GLenum, GLuint, GLuint, GLsizei, GLenum, const void*) {};
    __glewDrawElementsInstanced = [](GLenum, GLsizei, GLenum, const void*, GLsizei) {};
    __glewClearBufferfv = [](GLenum, GLint, const GLfloat*) {};
    __glewClearBufferfi = [](GLenum, GLint, GLfloat, GLint) {};
    __glewClampColor = [](GLenum, GLenum) {};
    __glewBlendFuncSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
    __glewBlendEquation = [](GLenum) {};
    // Set only after every pointer is swapped, so the GL 1.x forwarders and the GLEW pointers turn
    // into no-ops together.
    nullDriver = true;
}

// Undoes the constructor: the forwarders pass calls on again, the original pointers go back, and
// the snapshot is freed.
NullDriver::~NullDriver()
{
    nullDriver = false;
    saved->restore();
    delete saved;
}

// True for the names whose calls become no-ops while a NullDriver exists. This covers GL entry
// points and also some class methods given as "Class::method". The match is exact and
// case-sensitive.
bool NullDriver::covers(const std::string& function)
{
    static const std::set<std::string> known = {
        "glEnable", "glDisable", "glEnablei", "glDisablei", "glBlendFunc", "glBlendFuncSeparate",
        "glBlendEquation", "glColorMask", "glDepthFunc", "glDepthMask", "glDepthRange", "glStencilOp",
        "glStencilMask", "glStencilFunc", "glFrontFace", "glCullFace", "glPointSize", "glLineWidth",
        "glClampColor", "glPolygonOffset", "glViewport", "glScissor", "glDrawBuffer", "glReadBuffer",
        "glBindBuffer", "glVertexAttribPointer", "glEnableVertexAttribArray", "glDisableVertexAttribArray",
        "glActiveTexture", "glBindTexture", "glClearBufferfv", "glClearBufferfi", "glDrawArrays",
        "glDrawRangeElements", "glDrawElementsInstanced", "Program::bind", "Program::unbind",
        "Program::setUniformMatrix4fv", "Program::setUniformMatrix3fv", "Framebuffer::bind",
        "Framebuffer::unbind", "VertexArrayObject::bind", "VertexArrayObject::unbind", "glClear",
        "glUniform1f", "glUniform1fv", "glUniform2f", "glUniform3f", "glUniform3fv", "glUniform4fv"};
    return known.count(function) != 0;
}

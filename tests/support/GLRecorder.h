// Test helpers that watch the Device's GL traffic: its own call trace, and a
// shim that wraps GLEW entry points to record what really reaches the driver.
#pragma once

#include "rend/Device.h"

#include "GLTestContext.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// "glBlendFunc(770, 771)": a function and its arguments as exact numbers.
inline std::string callText(const char* function, std::initializer_list<double> arguments)
{
    // %.9g gives enough digits to reproduce any float exactly, so {1, 0.5} prints "f(1, 0.5)" and
    // an empty list prints "f()".
    std::string text = std::string(function) + "(";
    bool first = true;
    for (double value : arguments) {
        char number[40];
        std::snprintf(number, sizeof(number), "%.9g", value);
        text += (first ? "" : ", ") + std::string(number);
        first = false;
    }
    return text + ")";
}

inline std::string callText(const GLCall& call)
{
    // Uses the same number format as the list form, so Device trace strings and shim strings
    // compare equal text for text.
    std::string text = std::string(call.function) + "(";
    for (int i = 0; i < call.argumentCount; ++i) {
        char number[40];
        std::snprintf(number, sizeof(number), "%.9g", call.arguments[i]);
        text += (i ? ", " : "") + std::string(number);
    }
    return text + ")";
}

// Collects the Device's calls while it lives.
class DeviceTrace {
public:
    explicit DeviceTrace(Device& watched) : device(watched)
    {
        // The observer captures this, so the destructor clears it, and copying is deleted so no
        // copy holds the same registration.
        device.callCounter().setObserver([this](const GLCall& call) { recorded.push_back(callText(call)); });
    }
    ~DeviceTrace() { device.callCounter().setObserver({}); }
    DeviceTrace(const DeviceTrace&) = delete;
    DeviceTrace& operator=(const DeviceTrace&) = delete;

    // The calls so far, emptying the record.
    std::vector<std::string> take() { return std::exchange(recorded, {}); }
    // Only the calls of the named functions.
    std::vector<std::string> only(const std::vector<std::string>& functions) const
    {
        // Matches the name followed by "(", so asking for "glEnable" does not keep
        // "glEnablei(...)". Keeps record order and, unlike take(), leaves the record intact.
        std::vector<std::string> kept;
        for (const std::string& call : recorded)
            for (const std::string& function : functions)
                if (call.rfind(function + "(", 0) == 0)
                    kept.push_back(call);
        return kept;
    }

private:
    Device& device;
    std::vector<std::string> recorded;
};

// Points some of GLEW's entry points at recorders that log and forward, so a
// test sees the calls the driver actually receives. Only one may exist.
class GLEWShim {
public:
    GLEWShim()
    {
        // The record and saved pointers are static because the recorders are capture-less lambdas
        // that convert to plain function pointers and can reach state only through statics. A
        // second live shim would save the first one's recorders as the originals.
        calls().clear();
        savedBlendFuncSeparate() = __glewBlendFuncSeparate;
        savedBlendEquation() = __glewBlendEquation;
        savedEnablei() = __glewEnablei;
        savedDisablei() = __glewDisablei;
        savedClampColor() = __glewClampColor;
        savedDrawRangeElements() = __glewDrawRangeElements;
        savedDrawElementsInstanced() = __glewDrawElementsInstanced;
        savedClearBufferfv() = __glewClearBufferfv;
        // Each recorder logs the call and then forwards it to the saved pointer, so the driver
        // still receives it.
        __glewBlendFuncSeparate = [](GLenum a, GLenum b, GLenum c, GLenum d) {
            calls().push_back(callText("glBlendFuncSeparate", {double(a), double(b), double(c), double(d)}));
            savedBlendFuncSeparate()(a, b, c, d);
        };
        __glewBlendEquation = [](GLenum mode) {
            calls().push_back(callText("glBlendEquation", {double(mode)}));
            savedBlendEquation()(mode);
        };
        __glewEnablei = [](GLenum cap, GLuint index) {
            calls().push_back(callText("glEnablei", {double(cap), double(index)}));
            savedEnablei()(cap, index);
        };
        __glewDisablei = [](GLenum cap, GLuint index) {
            calls().push_back(callText("glDisablei", {double(cap), double(index)}));
            savedDisablei()(cap, index);
        };
        __glewClampColor = [](GLenum target, GLenum clamp) {
            calls().push_back(callText("glClampColor", {double(target), double(clamp)}));
            savedClampColor()(target, clamp);
        };
        __glewDrawRangeElements = [](GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                     const void* offset) {
            // The index offset is recorded as an integer, e.g. a byte offset of 12 prints as 12.
            calls().push_back(callText("glDrawRangeElements", {double(mode), double(start), double(end), double(count),
                                                               double(type), double(reinterpret_cast<intptr_t>(offset))}));
            savedDrawRangeElements()(mode, start, end, count, type, offset);
        };
        __glewDrawElementsInstanced = [](GLenum mode, GLsizei count, GLenum type, const void* offset,
                                         GLsizei instances) {
            calls().push_back(callText("glDrawElementsInstanced",
                                       {double(mode), double(count), double(type),
                                        double(reinterpret_cast<intptr_t>(offset)), double(instances)}));
            savedDrawElementsInstanced()(mode, count, type, offset, instances);
        };
        __glewClearBufferfv = [](GLenum buffer, GLint drawBuffer, const GLfloat* value) {
            // Records all four components read from value.
            calls().push_back(callText("glClearBufferfv", {double(buffer), double(drawBuffer), value[0], value[1],
                                                           value[2], value[3]}));
            savedClearBufferfv()(buffer, drawBuffer, value);
        };
    }
    ~GLEWShim()
    {
        // Restores every entry point saved in the constructor; the record itself stays readable
        // until the next shim clears it.
        __glewBlendFuncSeparate = savedBlendFuncSeparate();
        __glewBlendEquation = savedBlendEquation();
        __glewEnablei = savedEnablei();
        __glewDisablei = savedDisablei();
        __glewClampColor = savedClampColor();
        __glewDrawRangeElements = savedDrawRangeElements();
        __glewDrawElementsInstanced = savedDrawElementsInstanced();
        __glewClearBufferfv = savedClearBufferfv();
    }
    GLEWShim(const GLEWShim&) = delete;
    GLEWShim& operator=(const GLEWShim&) = delete;

    // The names of the wrapped functions, to filter a Device trace with.
    static std::vector<std::string> functions()
    {
        // Lists exactly the wrapped functions, so only(functions()) on a DeviceTrace can be
        // compared with calls().
        return {"glBlendFuncSeparate", "glBlendEquation", "glEnablei",         "glDisablei",
                "glClampColor",        "glDrawRangeElements", "glDrawElementsInstanced", "glClearBufferfv"};
    }
    static std::vector<std::string>& calls()
    {
        // A function-local static outlives every shim, so the record can be read after the shim is
        // destroyed.
        static std::vector<std::string> recorded;
        return recorded;
    }

private:
    static PFNGLBLENDFUNCSEPARATEPROC& savedBlendFuncSeparate()
    {
        // Holds the pointer found at construction; the destructor writes it back into GLEW's
        // table.
        static PFNGLBLENDFUNCSEPARATEPROC saved;
        return saved;
    }
    static PFNGLBLENDEQUATIONPROC& savedBlendEquation()
    {
        static PFNGLBLENDEQUATIONPROC saved;
        return saved;
    }
    static PFNGLENABLEIPROC& savedEnablei()
    {
        static PFNGLENABLEIPROC saved;
        return saved;
    }
    static PFNGLDISABLEIPROC& savedDisablei()
    {
        static PFNGLDISABLEIPROC saved;
        return saved;
    }
    static PFNGLCLAMPCOLORPROC& savedClampColor()
    {
        static PFNGLCLAMPCOLORPROC saved;
        return saved;
    }
    static PFNGLDRAWRANGEELEMENTSPROC& savedDrawRangeElements()
    {
        static PFNGLDRAWRANGEELEMENTSPROC saved;
        return saved;
    }
    static PFNGLDRAWELEMENTSINSTANCEDPROC& savedDrawElementsInstanced()
    {
        static PFNGLDRAWELEMENTSINSTANCEDPROC saved;
        return saved;
    }
    static PFNGLCLEARBUFFERFVPROC& savedClearBufferfv()
    {
        static PFNGLCLEARBUFFERFVPROC saved;
        return saved;
    }
};

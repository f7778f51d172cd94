// Records what the post engines ask of GL, in order, as short readable
// events: the Device's own calls (targets, programs, textures, clears, blend
// switches, draws) and, through wrapped GLEW entry points, every uniform a
// program receives with its name and values.
#pragma once

#include "content/Registry.h"
#include "rend/Device.h"

#include <GL/glew.h>

#include <cstdio>
#include <map>
#include <utility>
#include <string>
#include <vector>

// While alive, hooks two sources and turns them into short text events. The Device's call-counter
// observer supplies target, program, texture, clear, blend, draw and buffer events. Seven GLEW
// uniform function pointers are replaced by lambdas that record each upload and then forward it to
// the saved original. Plain function pointers cannot capture, so the lambdas reach the recorder
// through a static active slot, which allows one recorder at a time. Handles are named from the
// registries once, at construction, with anything unnamed shown as "#" plus the handle. The
// destructor restores the pointers and drops the observer.
class PostCallRecorder {
public:
    // Names framebuffers, programs and textures by what the registries hold
    // under these names.
    PostCallRecorder(Device& watched, const std::vector<std::string>& framebuffers,
                     const std::vector<std::string>& programs, const std::vector<std::string>& textures)
        : device(watched)
    {
        // Names are looked up once here, so objects registered later appear as "#" handles.
        for (const std::string& name : framebuffers)
            if (Framebuffer* framebuffer = framebufferRegistry().find(name))
                framebufferNames[framebuffer->handle()] = name;
        for (const std::string& name : programs)
            if (Program* program = programRegistry().find(name)) {
                programNames[program->handle()] = name;
                programByHandle[program->handle()] = program;
            }
        for (const std::string& name : textures)
            if (Texture* texture = textureRegistry().find(name))
                textureNames[texture->handle()] = name;
        // Must be set before the hooks below are installed, since they reach the recorder only
        // through this slot.
        active() = this;
        device.callCounter().setObserver([this](const GLCall& call) { deviceCall(call); });
        // The originals are saved before being overwritten, so each hook can forward and the
        // destructor can restore.
        saved = {__glewUniform1f, __glewUniform2f, __glewUniform3f, __glewUniform1fv,
                 __glewUniform3fv, __glewUniform4fv, __glewUniformMatrix4fv};
        __glewUniform1f = [](GLint location, GLfloat x) {
            active()->uniform(location, {x});
            active()->saved.uniform1f(location, x);
        };
        __glewUniform2f = [](GLint location, GLfloat x, GLfloat y) {
            active()->uniform(location, {x, y});
            active()->saved.uniform2f(location, x, y);
        };
        __glewUniform3f = [](GLint location, GLfloat x, GLfloat y, GLfloat z) {
            active()->uniform(location, {x, y, z});
            active()->saved.uniform3f(location, x, y, z);
        };
        __glewUniform1fv = [](GLint location, GLsizei count, const GLfloat* values) {
            // count is an element count, so the vector forms take count, 3×count, 4×count or
            // 16×count floats.
            active()->uniform(location, std::vector<float>(values, values + count));
            active()->saved.uniform1fv(location, count, values);
        };
        __glewUniform3fv = [](GLint location, GLsizei count, const GLfloat* values) {
            active()->uniform(location, std::vector<float>(values, values + 3 * count));
            active()->saved.uniform3fv(location, count, values);
        };
        __glewUniform4fv = [](GLint location, GLsizei count, const GLfloat* values) {
            active()->uniform(location, std::vector<float>(values, values + 4 * count));
            active()->saved.uniform4fv(location, count, values);
        };
        __glewUniformMatrix4fv = [](GLint location, GLsizei count, GLboolean transpose, const GLfloat* values) {
            active()->uniform(location, std::vector<float>(values, values + 16 * count), transpose ? " transposed" : "");
            active()->saved.uniformMatrix4fv(location, count, transpose, values);
        };
    }

    ~PostCallRecorder()
    {
        // Everything that can call into the recorder is unhooked before the active slot is
        // cleared.
        __glewUniform1f = saved.uniform1f;
        __glewUniform2f = saved.uniform2f;
        __glewUniform3f = saved.uniform3f;
        __glewUniform1fv = saved.uniform1fv;
        __glewUniform3fv = saved.uniform3fv;
        __glewUniform4fv = saved.uniform4fv;
        __glewUniformMatrix4fv = saved.uniformMatrix4fv;
        device.callCounter().setObserver({});
        active() = nullptr;
    }
    PostCallRecorder(const PostCallRecorder&) = delete;
    PostCallRecorder& operator=(const PostCallRecorder&) = delete;

    // The events so far, emptying the record.
    std::vector<std::string> take()
    {
        // The uploads are cleared too, so values sees only uniforms set since the last take.
        uploads.clear();
        return std::exchange(recorded, {});
    }
    // The events that start with one of the prefixes, in order.
    std::vector<std::string> only(const std::vector<std::string>& prefixes) const
    {
        std::vector<std::string> kept;
        for (const std::string& event : recorded)
            for (const std::string& prefix : prefixes)
                if (event.rfind(prefix, 0) == 0) {
                    kept.push_back(event);
                    break;
                }
        return kept;
    }
    // The values of every upload of one uniform, in order.
    std::vector<std::vector<float>> values(const std::string& name) const
    {
        std::vector<std::vector<float>> found;
        for (const auto& [uniformName, uploaded] : uploads)
            if (uniformName == name)
                found.push_back(uploaded);
        return found;
    }
    const std::vector<std::string>& events() const { return recorded; }

private:
    struct Saved {
        PFNGLUNIFORM1FPROC uniform1f;
        PFNGLUNIFORM2FPROC uniform2f;
        PFNGLUNIFORM3FPROC uniform3f;
        PFNGLUNIFORM1FVPROC uniform1fv;
        PFNGLUNIFORM3FVPROC uniform3fv;
        PFNGLUNIFORM4FVPROC uniform4fv;
        PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv;
    };

    // A function-local static is one shared slot that capture-less lambdas can reach.
    static PostCallRecorder*& active()
    {
        static PostCallRecorder* recorder = nullptr;
        return recorder;
    }

    template <class Map>
    static std::string nameOf(const Map& names, GLuint handle)
    {
        auto found = names.find(handle);
        // An unknown handle 7 is shown as "#7".
        return found == names.end() ? "#" + std::to_string(handle) : found->second;
    }

    void deviceCall(const GLCall& call)
    {
        const std::string function = call.function;
        const auto argument = [&call](int index) { return static_cast<GLuint>(call.arguments[index]); };
        if (function == "Framebuffer::bind")
            recorded.push_back("target " + nameOf(framebufferNames, argument(0)));
        else if (function == "glDrawBuffer" && argument(0) == GL_BACK)
            recorded.push_back("target backbuffer");
        else if (function == "Program::bind")
            recorded.push_back("program " + nameOf(programNames, argument(0)));
        else if (function == "glBindTexture" && argument(1) != 0)
            recorded.push_back("read " + nameOf(textureNames, argument(1)));
        else if (function == "glDrawArrays")
            recorded.push_back("draw " + std::to_string(argument(0)) + " " + std::to_string(argument(1)) + " "
                               + std::to_string(argument(2)));
        else if (function == "glClear")
            recorded.push_back("clear " + std::to_string(argument(0)));
        else if ((function == "glEnable" || function == "glEnablei") && argument(0) == GL_BLEND)
            recorded.push_back("blend on");
        else if ((function == "glDisable" || function == "glDisablei") && argument(0) == GL_BLEND)
            recorded.push_back("blend off");
        else if (function == "glBlendFunc")
            recorded.push_back("blend func " + std::to_string(argument(0)) + " " + std::to_string(argument(1)));
        else if (function == "Program::setUniformMatrix4fv")
            recorded.push_back("standard matrix " + std::to_string(argument(0)));
        else if (function == "glBindBuffer" && argument(1) != 0)
            recorded.push_back("vertex buffer");
    }

    void uniform(GLint location, const std::vector<float>& values, const char* note = "")
    {
        GLint current = 0;
        // A location alone is ambiguous, so the current program decides which uniform name
        // applies.
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        std::string name = "#" + std::to_string(location);
        auto program = programByHandle.find(GLuint(current));
        if (program != programByHandle.end())
            for (const auto& [uniformName, info] : program->second->uniforms())
                if (info.location == location)
                    name = uniformName;
        std::string text = name;
        for (float value : values) {
            char number[32];
            // %g keeps numbers short: location 3 in an unregistered program with 0.5 and 1 reads
            // "#3 0.5 1".
            std::snprintf(number, sizeof number, " %g", value);
            text += number;
        }
        recorded.push_back(text + note);
        uploads.emplace_back(name, values);
    }

    Device& device;
    // Zeroed until the constructor saves the real pointers.
    Saved saved{};
    std::map<GLuint, std::string> framebufferNames;
    std::map<GLuint, std::string> programNames;
    std::map<GLuint, Program*> programByHandle;
    std::map<GLuint, std::string> textureNames;
    std::vector<std::string> recorded;
    std::vector<std::pair<std::string, std::vector<float>>> uploads;
};

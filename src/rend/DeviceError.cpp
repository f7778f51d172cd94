// GL error and info-log reports written to the log.
#include "rend/DeviceError.h"

#include "core/Log.h"

#include <cstring>
#include <vector>

namespace {
const char* SHADER_SOURCE = "src/rend/Shader";
const char* PROGRAM_SOURCE = "src/rend/Program";
const char* ERROR_SOURCE = "src/rend/DeviceError";

// Maps a glGetError code to the text placed after the location prefix; each text starts with a
// blank and a colon so that it reads as a suffix.
const char* errorText(GLenum code)
{
    switch (code) {
    case GL_INVALID_ENUM: return " : GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return " : GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return " : GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return " : GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return " : GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return " : GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return " : GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return " : UNKNOWN GL ERROR\n";
    }
}
}

// Turns backslashes into slashes, cuts everything before the last "/src/" unless the path already
// starts with "src/", then drops the extension of the last component. For example,
// "C:\work\src\rend\Device.cpp" becomes "src/rend/Device", and a null name gives an empty string.
std::string modulePath(const char* fileName)
{
    std::string path = fileName ? fileName : "";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Keep the part from the project's top folder on ("src/...", "tests/...").
    if (path.rfind("src/", 0) != 0) {
        size_t top = path.rfind("/src/");
        if (top != std::string::npos)
            path = path.substr(top + 1);
    }
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot counts only when it comes after the last slash, so a dot in a folder name such as
    // "a.b/file" leaves the path whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    return path;
}

std::string locationPrefix(const std::string& source, const std::string& method, int line)
{
    // For example, "src/rend/Device", "Device::setBlendState" and 42 give "src/rend/Device
    // Device::setBlendState  +42".
    return source + " " + method + "  +" + std::to_string(line);
}

namespace {
void reportGLError(GLenum code, int line, const char* method, const std::string& source, const char* extra)
{
    Log::instance().write(locationPrefix(source, method, line) + errorText(code));
    if (extra)
        Log::instance().write(extra);
}
}

// Takes one error only; any further pending errors wait for the next check.
void checkGLError(int line, const char* method, const char* source, const char* extra)
{
    GLenum code = glGetError();
    if (code != GL_NO_ERROR)
        reportGLError(code, line, method, source, extra);
}

void checkGL(const char* method, const char* extra, const char* file, int line)
{
    GLenum code = glGetError();
    // The module path is built only inside this branch, so a call without an error costs a single
    // glGetError.
    if (code != GL_NO_ERROR)
        reportGLError(code, line, method, modulePath(file), extra);
}

void CheckShaderError(GLuint shader, int line, const char* name)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating zero, so 0 or 1 means the log is empty and
    // nothing is written.
    if (length <= 1)
        return;
    // One extra zeroed byte keeps the text terminated even when the driver writes fewer characters
    // than it reported.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    Log::instance().write(locationPrefix(SHADER_SOURCE, "Shader::compile", line) + " : " + name + " " + text.data());
}

void CheckObjectError(GLuint program, int line, const char* name)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // Checked under this file's own source and method, apart from the program's log that follows.
    checkGLError(__LINE__, "CheckObjectError", ERROR_SOURCE);
    if (length <= 1)
        return;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    Log::instance().write(locationPrefix(PROGRAM_SOURCE, "Program::compile", line) + " : " + name + " " + text.data());
}

void discardGLError()
{
    glGetError();
}

// GL error and info-log reports. Every GL call of the rendering layer is
// followed by a check; a check only writes to the log and never changes state.
#pragma once

#include <GL/glew.h>

#include <string>

// "src/rend/Device" from a source file name such as ".../src/rend/Device.cpp".
std::string modulePath(const char* fileName);

// Source path, a blank, the method, two blanks, "+" and the line.
std::string locationPrefix(const std::string& source, const std::string& method, int line);

// Takes one pending GL error, if any, and writes it as one line; the extra
// text (the uniform setters pass the program name) follows as a second line.
void checkGLError(int line, const char* method, const char* source, const char* extra = nullptr);

// Compiler and linker info logs, written on success and on failure alike
// unless the log is empty.
void CheckShaderError(GLuint shader, int line, const char* name);
void CheckObjectError(GLuint program, int line, const char* name);

// Call-site helper: checkGL("Device::setBlendState") after a GL call reports
// the calling module and line.
// (The compiler built-ins stand in for std::source_location, which not every
// standard library that clang builds against offers.)
// The module path is worked out only when there is an error to report, as
// this runs after every GL call of every frame.
void checkGL(const char* method, const char* extra = nullptr, const char* file = __builtin_FILE(),
             int line = __builtin_LINE());

// Reads and drops one pending GL error (start-up clears the slate with it).
void discardGLError();

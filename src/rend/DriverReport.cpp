// Driver strings, extension lists and the version test, written to the log.
#include "rend/DriverReport.h"

#include "core/Log.h"

#include <array>

namespace {
struct VersionFlag {
    const char* name;
    bool (*present)();
};

// Indexed by the glVersion argument of checkExtensions: 0 tests 3.3 and 4 tests 4.3. Each entry
// pairs the name written to the log with a test of the matching GLEW flag.
const std::array<VersionFlag, 5> VERSION_FLAGS{{
    {"GLEW_VERSION_3_3", [] { return GLEW_VERSION_3_3 != 0; }},
    {"GLEW_VERSION_4_0", [] { return GLEW_VERSION_4_0 != 0; }},
    {"GLEW_VERSION_4_1", [] { return GLEW_VERSION_4_1 != 0; }},
    {"GLEW_VERSION_4_2", [] { return GLEW_VERSION_4_2 != 0; }},
    {"GLEW_VERSION_4_3", [] { return GLEW_VERSION_4_3 != 0; }},
}};

// Indexed by GLEW's initialisation error code; the last entry also serves every code past the
// table.
const std::array<const char*, 5> GLEW_ERROR_TEXTS{{
    "No error",
    "Missing GL version",
    "GL 1.1 and up are not supported",
    "GLX 1.2 and up are not supported",
    "Unknown error",
}};

std::string driverString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    // A null string from glGetString becomes empty, so the log line still gets its label.
    return text ? reinterpret_cast<const char*>(text) : "";
}

void writeDriverSection(Log& log)
{
    log.begin("driver");
    log.write("GL_VENDOR: " + driverString(GL_VENDOR));
    log.write("GL_RENDERER: " + driverString(GL_RENDERER));
    log.write("GL_VERSION: " + driverString(GL_VERSION));
    log.write("GL_SHADING_LANGUAGE_VERSION: " + driverString(GL_SHADING_LANGUAGE_VERSION));
    log.end("driver");
}

// The limits report has its sub-sections but no values.
void writeLimitsSection(Log& log)
{
    log.begin("limits");
    for (const char* name : {"buffers", "elements", "vertex", "geometry", "fragment", "uniforms", "transform feedback"}) {
        log.begin(name);
        log.end(name);
    }
    log.begin("texture");
    log.end("textures");
    log.begin("misc");
    log.end("misc");
    log.end("limits");
}

void writeExtensionList()
{
    // The classic string is tried first; when it is present, it holds every name in one
    // blank-separated string.
    const GLubyte* classic = glGetString(GL_EXTENSIONS);
    if (classic) {
        writeExtensionString(reinterpret_cast<const char*>(classic));
        return;
    }
    // A core profile has no classic string: list the indexed extensions.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        Log::instance().write(name ? reinterpret_cast<const char*>(name) : "");
    }
}
}

void writeExtensionString(const std::string& extensions)
{
    size_t start = 0;
    // Walks from blank to blank and writes each piece between them. For example, "A B " writes "A"
    // and "B", and the empty tail after the last blank is then dropped by the length test.
    for (size_t blank = extensions.find(' '); blank != std::string::npos; blank = extensions.find(' ', start)) {
        Log::instance().write(extensions.substr(start, blank - start));
        start = blank + 1;
    }
    std::string last = extensions.substr(start);
    if (last.size() >= 2)
        Log::instance().write(last);
}

int checkExtensions(int glVersion, const char* windowSystemExtensions)
{
    Log& log = Log::instance();
    int result = 0;
    writeDriverSection(log);
    writeLimitsSection(log);

    log.begin("extensions");
    writeExtensionList();
    // An index outside 0-4 skips the version test and leaves the result at 0.
    if (glVersion >= 0 && glVersion < static_cast<int>(VERSION_FLAGS.size())) {
        const VersionFlag& flag = VERSION_FLAGS[static_cast<size_t>(glVersion)];
        if (flag.present()) {
            log.write(flag.name);
        } else {
            log.write(std::string("Missing ") + flag.name);
            result = 1;
        }
    }
    log.end("extensions");

    // The glx section is written only when a window-system string is passed; a null pointer leaves
    // it out.
    if (windowSystemExtensions) {
        log.begin("glx");
        writeExtensionString(windowSystemExtensions);
        log.end("glx");
    }
    return result;
}

const char* glewErrorText(GLenum code)
{
    // Clamps the code to the last index: code 2 gives "GL 1.1 and up are not supported", and code
    // 9 gives "Unknown error".
    size_t index = code < GLEW_ERROR_TEXTS.size() ? code : GLEW_ERROR_TEXTS.size() - 1;
    return GLEW_ERROR_TEXTS[index];
}

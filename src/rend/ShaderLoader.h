// Reads GLSL source files and expands their "#include <name>" directives.
#pragma once

#include "rend/Loader.h"
#include "rend/Shader.h"

#include <string>

class ShaderLoader : public Loader {
public:
    // Expansion gives up, like on an unreadable include, beyond this many
    // includes or this many bytes: a runaway tree (a cycle spelled by
    // different names, say) must end. Real shaders stay far below both.
    static constexpr int MAX_INCLUDES = 1024;
    static constexpr size_t MAX_SOURCE_SIZE = 1 << 20;

    ShaderLoader();

    // A new, uncompiled shader of the stage, or none after a log line.
    Ref<Shader> load(const std::string& fileName, int stage);
    // Replaces each include directive by the file it names (below the
    // include directory), first directive first, until none is left; text
    // after the closing ">" stays. False after the include message when an
    // include cannot be read, is empty, has no closing ">", includes itself
    // (directly or not), or expansion runs away.
    bool expandIncludes(const std::string& fileName, std::string& source);

    const std::string& includeDirectory() const { return includeFolder; }
    void setIncludeDirectory(const std::string& folder) { includeFolder = folder; }
    // When on, each loaded shader's expanded source is also written to the
    // dump directory under its file name.
    void setDump(bool on, const std::string& folder)
    {
        dump = on;
        dumpFolder = folder;
    }

protected:
    // The whole file, read as bytes; false when it cannot be read.
    virtual bool readSource(const std::string& path, std::string& text);

private:
    std::string includeFolder;
    bool dump = false;
    std::string dumpFolder;
};

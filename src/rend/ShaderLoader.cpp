// Shader source loading with include expansion.
#include "rend/ShaderLoader.h"

#include "core/Log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {
const std::string DIRECTIVE = "#include <";
}

ShaderLoader::ShaderLoader() : Loader("vert:frag:geom:") {}

bool ShaderLoader::readSource(const std::string& path, std::string& text)
{
    // stdio rather than streams: a folder opens but fails to read, and that
    // must be a plain false, not an exception.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text.clear();
    char block[4096];
    size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, count);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool ShaderLoader::expandIncludes(const std::string& fileName, std::string& source)
{
    // Included text is scanned again, so includes nest. To tell a cycle from
    // nesting, each expanded stretch of the source remembers which include
    // it came from; the stretches around a directive are its include chain.
    struct Stretch {
        size_t end;
        std::string path;
    };
    std::vector<Stretch> chain;
    int includes = 0;
    size_t from = 0;

    auto fail = [&](const std::string& path) {
        Log::instance().printf("%s : Unable to open shader include '%s' ", fileName.c_str(), path.c_str());
        return false;
    };

    for (;;) {
        const size_t start = source.find(DIRECTIVE, from);
        if (start == std::string::npos)
            return true;
        const size_t nameStart = start + DIRECTIVE.size();
        const size_t close = source.find('>', nameStart);
        if (close == std::string::npos) {
            // No closing ">": name what there is up to the end of the line.
            const size_t lineEnd = source.find_first_of("\r\n", nameStart);
            return fail(includeFolder + source.substr(nameStart, lineEnd == std::string::npos
                                                                      ? std::string::npos
                                                                      : lineEnd - nameStart));
        }
        const std::string path = includeFolder + source.substr(nameStart, close - nameStart);

        while (!chain.empty() && chain.back().end <= start)
            chain.pop_back();
        const bool cycle = path == fileName || std::any_of(chain.begin(), chain.end(), [&](const Stretch& stretch) {
                               return stretch.path == path;
                           });
        if (cycle || ++includes > MAX_INCLUDES)
            return fail(path);

        std::string text;
        if (!readSource(path, text) || text.empty())
            return fail(path);
        const size_t directiveLength = close + 1 - start;
        if (source.size() - directiveLength + text.size() > MAX_SOURCE_SIZE)
            return fail(path);

        source.replace(start, directiveLength, text);
        const size_t textEnd = start + text.size();
        for (Stretch& stretch : chain)
            stretch.end = stretch.end >= close + 1 ? stretch.end - directiveLength + text.size() : textEnd;
        chain.push_back(Stretch{textEnd, path});
        // Nothing before the replaced directive matched, so the next match
        // cannot start earlier than a directive's length before it.
        from = start >= DIRECTIVE.size() ? start - (DIRECTIVE.size() - 1) : 0;
    }
}

Ref<Shader> ShaderLoader::load(const std::string& fileName, int stage)
{
    std::string source;
    if (!readSource(fileName, source) || source.empty()) {
        Log::instance().printf("Unable to open shader '%s' ", fileName.c_str());
        return Ref<Shader>();
    }
    if (!expandIncludes(fileName, source))
        return Ref<Shader>();
    if (dump) {
        const size_t slash = fileName.find_last_of('/');
        std::ofstream out(dumpFolder + (slash == std::string::npos ? fileName : fileName.substr(slash + 1)),
                          std::ios::binary);
        if (out)
            out << source;
    }
    return Ref<Shader>(new Shader(fileName, source, stage));
}

// Fuzz target for include expansion, served from memory: the input is split
// at zero bytes; the first piece is the shader "main.frag", piece i (i >= 1)
// is the include file "i", so "#include <1>" pulls in the second piece.
#include "core/Log.h"
#include "rend/ShaderLoader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

class MemoryShaderLoader : public ShaderLoader {
public:
    std::map<std::string, std::string> files;

protected:
    bool readSource(const std::string& path, std::string& text) override
    {
        auto found = files.find(path);
        if (found == files.end())
            return false;
        text = found->second;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Ref<MemoryShaderLoader> loader(new MemoryShaderLoader);
    loader->files.clear();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int piece = 0; start <= input.size(); ++piece) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos)
            end = input.size();
        loader->files[piece == 0 ? "main.frag" : std::to_string(piece)] = input.substr(start, end - start);
        start = end + 1;
    }
    Ref<Shader> shader = loader->load("main.frag", StageFragment);
    if (shader && shader->source().find("#include <") != std::string::npos)
        __builtin_trap(); // a successful expansion leaves no directive behind
    return 0;
}

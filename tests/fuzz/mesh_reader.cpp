// Fuzz target: mesh files read into CPU meshes, from a seekable stream, from a
// stream that cannot tell its size, and (for gzip input) from a compressed file.
#include "rend/RAWMeshLoader.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace {
// A read-only stream buffer over memory that refuses positioning, as the
// gzip stream does.
class UnseekableBuffer : public std::streambuf {
public:
    UnseekableBuffer(const uint8_t* data, size_t size)
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

void check(const Ref<SoftwareMesh>& mesh)
{
    if (!mesh)
        return;
    if (mesh->triangles.size() != mesh->indices.size() / 3)
        __builtin_trap();
    for (uint32_t index : mesh->indices)
        if (index >= mesh->vertices.size())
            __builtin_trap();
}

std::string scratchName()
{
    return (std::filesystem::temp_directory_path() / ("mesh-fuzz-" + std::to_string(getpid()) + ".rmzh")).string();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RAWMeshLoader loader;
    std::istringstream seekable(std::string(reinterpret_cast<const char*>(data), size));
    check(loader.loadSoftwareMesh(seekable));

    UnseekableBuffer buffer(data, size);
    std::istream unseekable(&buffer);
    check(loader.loadSoftwareMesh(unseekable));

    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        static const std::string name = scratchName();
        {
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
        check(loader.loadSoftwareMesh(name));
        std::remove(name.c_str());
    }
    return 0;
}

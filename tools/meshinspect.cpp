// Prints what a mesh file holds: header, attributes with offsets, stride, counts, bins, bounding box.
#include "rend/MeshFile.h"
#include "rend/RAWMeshLoader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
const char* USAGE =
    "usage: meshinspect [--json] FILE...\n"
    "\n"
    "Reads mesh files (plain, or gzip-compressed when the name holds \".rmzh\")\n"
    "and prints their header, vertex attributes with offsets and components,\n"
    "stride, vertex and index counts, index bins and the bounding box of the\n"
    "positions.\n"
    "\n"
    "  --json   one JSON object per file (an array when several files are given)\n"
    "  --help   this text\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when one was missing or\n"
    "malformed (the reason goes to standard error), 2 for a usage error.\n";

// The Device's primitive table is the identity on GL's primitive enums 0-11.
const char* PRIMITIVES[] = {
    "points",    "lines",      "line loop", "line strip",      "triangles",           "triangle strip",
    "triangle fan", "quads", "quad strip", "polygon", "lines adjacency", "line strip adjacency",
};
static_assert(std::size(PRIMITIVES) == 12, "one name per primitive type");

// Shortest text that reads back as the same float.
std::string number(float value)
{
    // NaN and infinities become the JSON literal null, so the JSON output still parses; the text
    // output shows the same word.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    // std::to_chars without a format gives the shortest round-trip form, so 0.1f prints as 0.1 and
    // not as 0.100000001; the 32-byte buffer holds any float in that form, and result.ptr marks
    // where the text ends because nothing is zero-terminated.
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

const char* primitiveName(uint32_t primitive)
{
    // The primitive value comes from the file, so anything from 12 up, such as 12 or 0xFFFFFFFF,
    // prints as unknown instead of indexing past the table.
    return primitive < std::size(PRIMITIVES) ? PRIMITIVES[primitive] : "unknown";
}

std::string typeName(const MeshFormat::AttributeLayout& attribute)
{
    return attribute.normalizedBytes ? "unsigned byte (normalised)" : "float";
}

void printText(const std::string& name, bool compressed, const MeshFile& file)
{
    std::printf("file: %s%s\n", name.c_str(), compressed ? " (gzip)" : "");
    std::printf("header: RMSH version 0x%04x\n", file.meshVersion);
    std::printf("attribute mask: 0x%02x\n", file.attributeMask);
    // Only the first layout.count entries of the attribute array are described, in the order the
    // layout stores them.
    for (int i = 0; i < file.layout.count; ++i) {
        const MeshFormat::AttributeLayout& a = file.layout.attributes[i];
        std::printf("  %-9s offset %2d  %d x %s\n", VertexBuffer::semanticName(a.semantic), a.offset, a.components,
                    typeName(a).c_str());
    }
    std::printf("stride: %d\n", file.layout.stride);
    std::printf("vertices: %u\n", file.vertexCount);
    std::printf("indices: %u of %u bytes\n", file.indexCount, file.indexSize);
    std::printf("bins: %zu\n", file.bins.size());
    for (size_t i = 0; i < file.bins.size(); ++i) {
        const IndexBin& b = file.bins[i];
        std::printf("  %zu: first %u, count %u, vertices %u-%u, %s\n", i, b.firstIndex, b.indexCount, b.lowestVertex,
                    b.highestVertex, primitiveName(b.primitive));
    }
    float low[3], high[3];
    // When boundingBox reports false, low and high are not read at all, and "none" is printed.
    if (file.boundingBox(low, high))
        std::printf("bounding box: (%s, %s, %s) - (%s, %s, %s)\n", number(low[0]).c_str(), number(low[1]).c_str(),
                    number(low[2]).c_str(), number(high[0]).c_str(), number(high[1]).c_str(),
                    number(high[2]).c_str());
    else
        std::printf("bounding box: none\n");
}

void printJson(const std::string& name, bool compressed, const MeshFile& file)
{
    // The object opened here is closed by whichever bounding-box branch runs last, so each file's
    // output is one JSON object spread over several printf calls.
    std::printf("{\"file\": %s, \"compressed\": %s, \"version\": %u, \"attributeMask\": %u,\n", jsonString(name).c_str(),
                compressed ? "true" : "false", file.meshVersion, file.attributeMask);
    std::printf(" \"attributes\": [");
    for (int i = 0; i < file.layout.count; ++i) {
        const MeshFormat::AttributeLayout& a = file.layout.attributes[i];
        // The separator is empty for the first element and ", " afterwards, so the array has no
        // trailing comma.
        std::printf("%s{\"semantic\": \"%s\", \"offset\": %d, \"components\": %d, \"type\": \"%s\"}", i ? ", " : "",
                    VertexBuffer::semanticName(a.semantic), a.offset, a.components,
                    a.normalizedBytes ? "unsigned_byte_normalized" : "float");
    }
    std::printf("],\n \"stride\": %d, \"vertexCount\": %u, \"indexSize\": %u, \"indexCount\": %u,\n", file.layout.stride,
                file.vertexCount, file.indexSize, file.indexCount);
    std::printf(" \"bins\": [");
    for (size_t i = 0; i < file.bins.size(); ++i) {
        const IndexBin& b = file.bins[i];
        std::printf("%s{\"firstIndex\": %u, \"second\": %u, \"indexCount\": %u, \"lowestVertex\": %u, "
                    "\"highestVertex\": %u, \"primitive\": %u}",
                    i ? ", " : "", b.firstIndex, b.unused, b.indexCount, b.lowestVertex, b.highestVertex, b.primitive);
    }
    std::printf("],\n \"boundingBox\": ");
    float low[3], high[3];
    if (file.boundingBox(low, high))
        std::printf("{\"min\": [%s, %s, %s], \"max\": [%s, %s, %s]}}", number(low[0]).c_str(), number(low[1]).c_str(),
                    number(low[2]).c_str(), number(high[0]).c_str(), number(high[1]).c_str(),
                    number(high[2]).c_str());
    else
        std::printf("null}");
}
}

int main(int argc, char** argv)
{
    bool json = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // Help wins wherever it appears, even after file names, and exits with status 0 before any
        // file is read.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return std::fprintf(stderr, "meshinspect: unknown option %s\n%s", argv[i], USAGE), 2;
        else
            files.push_back(argv[i]);
    }
    // With no file names the usage text goes to standard error and the exit status is 2.
    if (files.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    int status = 0;
    // Only JSON output for two or more files is wrapped in an array; a single file gives a bare
    // object followed by a newline.
    bool several = json && files.size() > 1;
    // first is cleared only after a file has been printed, so a file that fails to open or parse
    // adds no separator; if every file fails, the JSON array comes out as [].
    bool first = true;
    if (several)
        std::printf("[");
    for (const std::string& name : files) {
        std::unique_ptr<std::istream> stream = RAWMeshLoader::openStream(name);
        if (!stream) {
            std::fprintf(stderr, "meshinspect: %s: cannot open\n", name.c_str());
            // A failure sets status 1 but does not stop the loop, so the remaining files are still
            // inspected.
            status = 1;
            continue;
        }
        MeshFile file;
        if (!file.read(*stream)) {
            std::fprintf(stderr, "meshinspect: %s: %s\n", name.c_str(), file.error.c_str());
            status = 1;
            continue;
        }
        // The gzip flag is taken from the file name through the loader, not from the bytes that
        // were read.
        bool compressed = RAWMeshLoader::isCompressedName(name);
        if (json) {
            if (several && !first)
                std::printf(",\n");
            printJson(name, compressed, file);
            if (!several)
                std::printf("\n");
        } else {
            // In text mode a blank line goes between consecutive file reports, never before the
            // first one.
            if (!first)
                std::printf("\n");
            printText(name, compressed, file);
        }
        first = false;
    }
    if (several)
        std::printf("]\n");
    return status;
}

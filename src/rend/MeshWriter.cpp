// Mesh files from arrays of attributes, indices and bins.
#include "rend/MeshWriter.h"

#include "core/GzipStream.h"
#include "rend/MeshFile.h"
#include "rend/RAWMeshLoader.h"

#include <cstring>
#include <fstream>

namespace {
// Builds a mesh file's bytes from the writer's arrays, then sends them to a stream or a file.
// bytes checks that every attribute the mask selects has exactly one entry per vertex and that
// each index fits its size, and only then writes. It writes the four chunks (mesh, vertex, index,
// bin) little-endian, each header being its magic, the version and a u16. Attributes are
// interleaved per vertex at the offsets vertexLayout gives. writeFile picks a gzip or a plain file
// stream by the name, and both paths go through write.
void putU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Low byte first: MESH_MAGIC goes out as 52 4D 53 48.
void putU32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putBytes(char* at, const void* source, size_t size)
{
    std::memcpy(at, source, size);
}
}

bool MeshWriter::bytes(std::string& out)
{
    using namespace MeshFormat;
    error.clear();
    // Only mask bits 0-4 add bytes to a vertex, so higher bits are written to the header but take
    // no space.
    MeshFormat::VertexLayout layout = vertexLayout(attributeMask);
    struct Source {
        uint32_t bit;
        const void* data;
        size_t size;
        size_t perVertex;
        const char* name;
    } sources[] = {
        {POSITION_BIT, positions.data(), positions.size() * sizeof(float), 12, "positions"},
        {NORMAL_BIT, normals.data(), normals.size() * sizeof(float), 12, "normals"},
        {TANGENT_BIT, tangents.data(), tangents.size() * sizeof(float), 16, "tangents"},
        {TEXCOORD_BIT, texCoords.data(), texCoords.size() * sizeof(float), 8, "texture coordinates"},
        {COLOR_BIT, colors.data(), colors.size(), 4, "colours"},
    };
    // An attribute absent from the layout is skipped whatever its array holds; a present one needs
    // perVertex * vertexCount bytes, e.g. 36 for three positions.
    for (const Source& source : sources)
        if (layout.offsetOf(source.bit) >= 0 && source.size != source.perVertex * vertexCount) {
            error = std::string("the ") + source.name + " do not match the vertex count";
            return false;
        }
    if (indexSize != 2 && indexSize != 4) {
        error = "the index size is neither 2 nor 4";
        return false;
    }
    // Four-byte indices are written as given; only the two-byte form can overflow.
    if (indexSize == 2)
        for (uint32_t index : indices)
            if (index > 0xFFFF) {
                error = "an index does not fit in 2 bytes";
                return false;
            }

    out.clear();
    size_t vertexBytes = static_cast<size_t>(layout.stride) * vertexCount;
    // The exact final size of the file, so the appends below never reallocate.
    out.reserve(MESH_HEADER_SIZE + VERTEX_HEADER_SIZE + vertexBytes + INDEX_HEADER_SIZE +
                indices.size() * static_cast<size_t>(indexSize) + BIN_HEADER_SIZE + bins.size() * BIN_RECORD_SIZE);
    putU32(out, MESH_MAGIC);
    putU16(out, VERSION);
    putU16(out, 0);

    putU32(out, VERTEX_MAGIC);
    putU16(out, VERSION);
    putU16(out, 0);
    putU32(out, attributeMask);
    putU32(out, vertexCount);
    size_t start = out.size();
    // The block starts zero-filled, then each attribute is scattered to its offset in every
    // vertex: with mask 0x09 the stride is 20 and the texture coordinate sits at 12, so vertex 2's
    // goes to start + 52.
    out.resize(start + vertexBytes);
    for (const Source& source : sources) {
        int offset = layout.offsetOf(source.bit);
        if (offset < 0)
            continue;
        const char* from = static_cast<const char*>(source.data);
        char* to = out.data() + start + offset;
        for (uint32_t v = 0; v < vertexCount; ++v)
            putBytes(to + static_cast<size_t>(v) * static_cast<size_t>(layout.stride), from + v * source.perVertex,
                     source.perVertex);
    }

    putU32(out, INDEX_MAGIC);
    putU16(out, VERSION);
    // The reader takes this u16 as the index size.
    putU16(out, static_cast<uint16_t>(indexSize));
    putU32(out, static_cast<uint32_t>(indices.size()));
    for (uint32_t index : indices) {
        if (indexSize == 2)
            putU16(out, static_cast<uint16_t>(index));
        else
            putU32(out, index);
    }

    putU32(out, BIN_MAGIC);
    putU16(out, VERSION);
    putU16(out, 0);
    putU32(out, static_cast<uint32_t>(bins.size()));
    // Six u32 per bin in field order, the 24-byte record the reader expects.
    for (const IndexBin& bin : bins) {
        putU32(out, bin.firstIndex);
        putU32(out, bin.unused);
        putU32(out, bin.indexCount);
        putU32(out, bin.lowestVertex);
        putU32(out, bin.highestVertex);
        putU32(out, bin.primitive);
    }
    return true;
}

bool MeshWriter::write(std::ostream& stream)
{
    std::string content;
    if (!bytes(content))
        return false;
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Flushing first lets a write error show up in the state test below.
    stream.flush();
    if (!stream) {
        error = "the stream refused the bytes";
        return false;
    }
    return true;
}

bool MeshWriter::writeFile(const std::string& fileName)
{
    if (RAWMeshLoader::isCompressedName(fileName)) {
        gzofstream stream(fileName.c_str());
        if (!stream) {
            error = "cannot create " + fileName;
            return false;
        }
        if (!write(stream))
            return false;
        // Compressed output is only complete after close, so its failure is checked separately.
        stream.close();
        if (!stream) {
            error = "cannot finish " + fileName;
            return false;
        }
        return true;
    }
    // Binary so bytes are not translated, and trunc so no old content outlives a shorter file.
    std::ofstream stream(fileName, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream) {
        error = "cannot create " + fileName;
        return false;
    }
    return write(stream);
}

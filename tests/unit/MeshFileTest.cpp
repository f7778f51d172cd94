// Mesh files written by the writer and read back as CPU meshes: layouts,
// compression, every failure message, triangle planes.
#include "rend/MeshFile.h"
#include "rend/MeshWriter.h"
#include "rend/RAWMeshLoader.h"

#include "core/GzipStream.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace {
// A quad of two triangles with every attribute filled with distinct values.
MeshWriter quad(uint32_t mask, int indexSize = 2)
{
    MeshWriter writer;
    writer.attributeMask = mask;
    writer.vertexCount = 4;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Positions lie at z = 2, and each vertex v gets its own normal z of 1 + v, tangent y of v,
    // texture v of v/4 and colour (10v, 200 - v, 7, 255), so vertex 2 reads back as (20, 198, 7,
    // 255).
    for (uint32_t v = 0; v < 4; ++v) {
        float f = static_cast<float>(v);
        writer.positions.insert(writer.positions.end(), {corners[v][0], corners[v][1], 2.0f});
        writer.normals.insert(writer.normals.end(), {0.0f, 0.0f, 1.0f + f});
        writer.tangents.insert(writer.tangents.end(), {1.0f, f, 0.0f, -1.0f});
        writer.texCoords.insert(writer.texCoords.end(), {corners[v][0] * 0.5f, f * 0.25f});
        writer.colors.insert(writer.colors.end(), {uint8_t(10 * v), uint8_t(200 - v), uint8_t(7), uint8_t(255)});
    }
    // Keep only the arrays the mask holds, so the writer checks them.
    if (!(mask & 0x01)) writer.positions.clear();
    // Bits 0x01 to 0x10 are position, normal, tangent, texture coordinate and colour, the order
    // the vertex layout uses.
    if (!(mask & 0x02)) writer.normals.clear();
    if (!(mask & 0x04)) writer.tangents.clear();
    if (!(mask & 0x08)) writer.texCoords.clear();
    if (!(mask & 0x10)) writer.colors.clear();
    writer.indexSize = indexSize;
    writer.indices = {0, 1, 2, 0, 2, 3};
    // Bin 0 covers indices 0 to 2 and bin 1 covers indices 3 to 5: as the damaged-file cases show,
    // the first field is the start, the third is the count and the sixth is the primitive type.
    writer.bins = {IndexBin{0, 5, 3, 0, 2, 4}, IndexBin{3, 0, 3, 0, 3, 4}};
    return writer;
}

std::string quadBytes(uint32_t mask = 0x1F, int indexSize = 2)
{
    MeshWriter writer = quad(mask, indexSize);
    std::string bytes;
    // EXPECT is used rather than ASSERT, because gtest's fatal assertions only compile in
    // functions that return void.
    EXPECT_TRUE(writer.bytes(bytes)) << writer.error;
    return bytes;
}

void putU16(std::string& bytes, size_t at, uint16_t value)
{
    // Writes in little-endian order, the byte order the damaged-file cases patch headers in.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void putU32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Chunk offsets of a quadBytes() file.
struct Offsets {
    // The mesh header takes the first 8 bytes.
    size_t vertexHeader = 8;
    size_t indexHeader;
    size_t binHeader;
    size_t end;
};

Offsets offsetsOf(uint32_t mask = 0x1F, int indexSize = 2)
{
    Offsets o;
    // Each chunk is a header followed by a body. For mask 0x1F the stride is 52, so indexHeader =
    // 8 + 16 + 208 = 232, binHeader = 232 + 12 + 12 = 256 and end = 256 + 12 + 48 = 316.
    o.indexHeader = 8 + 16 + static_cast<size_t>(MeshFormat::vertexLayout(mask).stride) * 4;
    o.binHeader = o.indexHeader + 12 + 6 * static_cast<size_t>(indexSize);
    o.end = o.binHeader + 12 + 2 * 24;
    return o;
}

void writeCompressed(const std::filesystem::path& path, const std::string& bytes)
{
    gzofstream out(path.c_str());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream state is checked after close, so a failure while writing the compressed data
    // stops the test.
    ASSERT_TRUE(out.good());
}

void expectSameMesh(const SoftwareMesh& a, const SoftwareMesh& b)
{
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t v = 0; v < a.vertices.size(); ++v)
        EXPECT_EQ(std::memcmp(&a.vertices[v], &b.vertices[v], sizeof(SoftwareVertex)), 0) << "vertex " << v;
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.bins, b.bins);
    ASSERT_EQ(a.triangles.size(), b.triangles.size());
    for (size_t t = 0; t < a.triangles.size(); ++t)
        EXPECT_EQ(std::memcmp(&a.triangles[t], &b.triangles[t], sizeof(SoftwareTriangle)), 0) << "triangle " << t;
}
}

TEST(MeshFile, StrideAndOffsetsOfEveryMask)
{
    // Sizes in file order: position, normal, tangent, texture coordinate, colour.
    const int sizes[5] = {12, 12, 16, 8, 4};
    const uint32_t bits[5] = {0x01, 0x02, 0x04, 0x08, 0x10};
    // Covers all 32 combinations of the five bits. An attribute's offset is the total size of the
    // present attributes before it, so 0x09 puts the texture coordinate at 12 with a stride of 20.
    for (uint32_t mask = 0; mask < 32; ++mask) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        MeshFormat::VertexLayout layout = MeshFormat::vertexLayout(mask);
        int expectedOffset = 0;
        for (int i = 0; i < 5; ++i) {
            if (mask & bits[i]) {
                EXPECT_EQ(layout.offsetOf(bits[i]), expectedOffset);
                expectedOffset += sizes[i];
            } else {
                EXPECT_EQ(layout.offsetOf(bits[i]), -1);
            }
        }
        EXPECT_EQ(layout.stride, expectedOffset);
        // Mask 0 is skipped because a file whose vertices carry no attribute is refused when read.
        if (mask == 0)
            continue;
        // And the same layout arrives through a written file.
        std::istringstream stream(quadBytes(mask));
        MeshFile file;
        ASSERT_TRUE(file.read(stream)) << file.error;
        EXPECT_EQ(file.layout.stride, layout.stride);
        // The vertex block holds the stride times the four vertices of the quad.
        EXPECT_EQ(file.vertexBytes, static_cast<size_t>(layout.stride) * 4);
    }
}

TEST(MeshFile, ListedLayouts)
{
    struct Case {
        uint32_t mask;
        int stride;
        int position, normal, tangent, texCoord, color;
    };
    // For 0x1F the offsets add up as 0, 12, 24, 24 + 16 = 40 and 48, giving a stride of 52.
    const Case cases[] = {
        {0x09, 20, 0, -1, -1, 12, -1},
        {0x1F, 52, 0, 12, 24, 40, 48},
        {0x11, 16, 0, -1, -1, -1, 12},
        {0x0C, 24, -1, -1, 0, 16, -1},
        // Only bits 0-4 of the low byte count.
        {0xE9, 20, 0, -1, -1, 12, -1},
        {0x1FF01, 12, 0, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask));
        MeshFormat::VertexLayout layout = MeshFormat::vertexLayout(c.mask);
        EXPECT_EQ(layout.stride, c.stride);
        EXPECT_EQ(layout.offsetOf(MeshFormat::POSITION_BIT), c.position);
        EXPECT_EQ(layout.offsetOf(MeshFormat::NORMAL_BIT), c.normal);
        EXPECT_EQ(layout.offsetOf(MeshFormat::TANGENT_BIT), c.tangent);
        EXPECT_EQ(layout.offsetOf(MeshFormat::TEXCOORD_BIT), c.texCoord);
        EXPECT_EQ(layout.offsetOf(MeshFormat::COLOR_BIT), c.color);
    }
}

TEST(MeshFile, SoftwareMeshHoldsEveryAttributeAndWidenedIndices)
{
    // Both index widths must read back as the same 32-bit index list.
    for (int indexSize : {2, 4}) {
        SCOPED_TRACE(indexSize);
        std::istringstream stream(quadBytes(0x1F, indexSize));
        RAWMeshLoader loader;
        Ref<SoftwareMesh> mesh = loader.loadSoftwareMesh(stream);
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->vertices.size(), 4u);
        // Vertex 2 is corner (1, 1) with f = 2: texture (0.5, 0.5), normal z of 3, tangent y of 2.
        const SoftwareVertex& v2 = mesh->vertices[2];
        EXPECT_EQ(std::vector<float>(v2.position, v2.position + 3), (std::vector<float>{1, 1, 2}));
        EXPECT_EQ(std::vector<float>(v2.normal, v2.normal + 3), (std::vector<float>{0, 0, 3}));
        EXPECT_EQ(std::vector<float>(v2.tangent, v2.tangent + 4), (std::vector<float>{1, 2, 0, -1}));
        EXPECT_EQ(std::vector<float>(v2.texCoord, v2.texCoord + 2), (std::vector<float>{0.5f, 0.5f}));
        EXPECT_EQ(std::vector<int>(v2.color, v2.color + 4), (std::vector<int>{20, 198, 7, 255}));
        // A mesh read from a file has no block entries: every count is zero and every slot is -1.
        for (const SoftwareVertex& v : mesh->vertices) {
            EXPECT_EQ(v.blockCounts[0], 0);
            EXPECT_EQ(v.blockCounts[1], 0);
            EXPECT_EQ(v.blocks[0][0], -1);
            EXPECT_EQ(v.blocks[1][15], -1);
        }
        EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(mesh->bins, (std::vector<IndexBin>{IndexBin{0, 5, 3, 0, 2, 4}, IndexBin{3, 0, 3, 0, 3, 4}}));
        ASSERT_EQ(mesh->triangles.size(), 2u);
        // Triangle 1 uses indices 0, 2 and 3 of the z = 2 quad, so its normal is +z and its
        // distance is 2.
        const SoftwareTriangle& t = mesh->triangles[1];
        EXPECT_EQ(t.a, 0u);
        EXPECT_EQ(t.b, 2u);
        EXPECT_EQ(t.c, 3u);
        EXPECT_EQ(std::vector<float>(t.normal, t.normal + 3), (std::vector<float>{0, 0, 1}));
        EXPECT_FLOAT_EQ(t.distance, 2.0f);
        EXPECT_EQ(t.blocks[0][3], -1);
        EXPECT_EQ(t.blockCounts[1], 0);
    }
}

TEST(MeshFile, AbsentAttributesStayZero)
{
    std::istringstream stream(quadBytes(0x09));
    Ref<SoftwareMesh> mesh = RAWMeshLoader().loadSoftwareMesh(stream);
    ASSERT_TRUE(mesh);
    // Mask 0x09 holds only position and texture coordinate. Vertex 3, corner (0, 1) with f = 3,
    // keeps texture (0, 0.75), while its normal and colour stay zero.
    const SoftwareVertex& v = mesh->vertices[3];
    EXPECT_EQ(std::vector<float>(v.texCoord, v.texCoord + 2), (std::vector<float>{0.0f, 0.75f}));
    EXPECT_EQ(std::vector<float>(v.normal, v.normal + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<int>(v.color, v.color + 4), (std::vector<int>{0, 0, 0, 0}));
}

TEST(MeshFile, TrianglePlanes)
{
    MeshWriter writer;
    writer.attributeMask = 0x01;
    writer.vertexCount = 5;
    writer.positions = {0, 0, 0, /**/ 0, 3, 0, /**/ 0, 0, 4, /**/ 5, 1, 1, /**/ 5, 1, 1};
    // A plane x = 0 facing +x, the reversed winding, a degenerate triangle
    // (two equal points), and two indices left over.
    writer.indices = {0, 1, 2, 0, 2, 1, 3, 4, 0, 1, 2};
    // One bin holds all 11 indices. Triangles come from consecutive index triples, so 11 indices
    // give three triangles with two left over.
    writer.bins = {IndexBin{0, 0, 11, 0, 4, 1}};
    std::string bytes;
    ASSERT_TRUE(writer.bytes(bytes));
    std::istringstream stream(bytes);
    Ref<SoftwareMesh> mesh = RAWMeshLoader().loadSoftwareMesh(stream);
    ASSERT_TRUE(mesh);
    // The grouping ignores the bin's primitive type (lines here).
    ASSERT_EQ(mesh->triangles.size(), 3u);
    // In triangle 0 the edges (0,3,0) and (0,0,4) cross to (12,0,0), which normalises to (1,0,0);
    // the plane holds the origin, so the distance is 0. Swapping the last two vertices flips the
    // normal.
    EXPECT_EQ(std::vector<float>(mesh->triangles[0].normal, mesh->triangles[0].normal + 3),
              (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(mesh->triangles[0].distance, 0.0f);
    EXPECT_EQ(std::vector<float>(mesh->triangles[1].normal, mesh->triangles[1].normal + 3),
              (std::vector<float>{-1, 0, 0}));
    // Points 3 and 4 coincide, so the cross product is zero, and the normal and distance come out
    // as zero.
    EXPECT_EQ(std::vector<float>(mesh->triangles[2].normal, mesh->triangles[2].normal + 3),
              (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(mesh->triangles[2].distance, 0.0f);

    // A plane off the origin: z = 2 through (0,0,2), (1,0,2), (0,1,2).
    std::istringstream quadStream(quadBytes(0x01));
    Ref<SoftwareMesh> flat = RAWMeshLoader().loadSoftwareMesh(quadStream);
    ASSERT_TRUE(flat);
    // Triangle 0 of the quad has normal +z and every point at z = 2, so its distance is 2,
    // matching the normal dotted with any of its points.
    EXPECT_FLOAT_EQ(flat->triangles[0].distance, 2.0f);
}

TEST(MeshFile, PlainAndCompressedFilesGiveTheSameMesh)
{
    TempDir folder;
    TestLog log;
    for (uint32_t mask : {0x01u, 0x09u, 0x1Fu}) {
        SCOPED_TRACE(mask);
        MeshWriter writer = quad(mask, 4);
        // Names ending in .rmsh are written plain and names ending in .rmzh are gzip-compressed;
        // inflating the second must give the bytes of the first.
        ASSERT_TRUE(writer.writeFile((folder / "m.rmsh").string())) << writer.error;
        ASSERT_TRUE(writer.writeFile((folder / "m.rmzh").string())) << writer.error;
        std::string plain;
        {
            std::ifstream in(folder / "m.rmsh", std::ios::binary);
            plain.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        gzifstream unpacked((folder / "m.rmzh").c_str());
        std::string inflated(std::istreambuf_iterator<char>(unpacked), {});
        EXPECT_EQ(inflated, plain);

        RAWMeshLoader loader;
        Ref<SoftwareMesh> a = loader.loadSoftwareMesh((folder / "m.rmsh").string());
        Ref<SoftwareMesh> b = loader.loadSoftwareMesh((folder / "m.rmzh").string());
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        expectSameMesh(*a, *b);
    }
    // Loading good files writes nothing to the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST(MeshFile, OnlyTheNameDecidesOnCompression)
{
    TempDir folder;
    TestLog log;
    std::string bytes = quadBytes();
    // ".rmzh" anywhere in the name: read through gzip.
    writeCompressed(folder / "tree.rmzh.old", bytes);
    writeCompressed(folder / "a.rmzh_b.rmsh", bytes);
    // Compressed bytes under a plain name are not unpacked.
    writeCompressed(folder / "packed.rmsh", bytes);
    RAWMeshLoader loader;
    EXPECT_TRUE(RAWMeshLoader::isCompressedName("tree.rmzh.old"));
    // The name test is case-sensitive.
    EXPECT_FALSE(RAWMeshLoader::isCompressedName("tree.RMZH"));
    EXPECT_TRUE(loader.loadSoftwareMesh((folder / "tree.rmzh.old").string()));
    EXPECT_TRUE(loader.loadSoftwareMesh((folder / "a.rmzh_b.rmsh").string()));
    EXPECT_TRUE(log.lines().empty());
    // Read as plain bytes, the gzip data fails the mesh magic.
    EXPECT_FALSE(loader.loadSoftwareMesh((folder / "packed.rmsh").string()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Invalid mesh header"});
}

TEST(MeshFile, MissingFileGivesNothingAndNoMessage)
{
    TempDir folder;
    TestLog log;
    RAWMeshLoader loader;
    // A missing file gives no mesh and, unlike a damaged one, no log line, under either name.
    EXPECT_FALSE(loader.loadSoftwareMesh((folder / "none.rmsh").string()));
    EXPECT_FALSE(loader.loadSoftwareMesh((folder / "none.rmzh").string()));
    EXPECT_TRUE(log.lines().empty());
}

TEST(MeshFile, BytesAfterTheLastChunkAndBeforeTheStreamPositionAreNotRead)
{
    std::string bytes = "prefix" + quadBytes() + "trailing bytes that are not a chunk";
    std::istringstream stream(bytes);
    // Skipping "prefix" shows that the loader starts at the stream's current position; it stops
    // after the bin chunk, so the tail is never read.
    stream.seekg(6);
    TestLog log;
    Ref<SoftwareMesh> mesh = RAWMeshLoader().loadSoftwareMesh(stream);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices.size(), 4u);
    EXPECT_TRUE(log.lines().empty());
}

// Every way a file can be wrong, in plain and compressed form, each with the one
// line it logs. Compressed streams cannot tell their position: -1.
TEST(MeshFile, EveryFormatErrorLogsItsLine)
{
    // For the full mask the vertex header sits at 8, the index header at 232, the bin header at
    // 256 and the end at 316. Within a header, bytes 0 to 3 carry the magic and bytes 4 to 5 the
    // version.
    const Offsets o = offsetsOf();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string plainLine;
        std::string compressedLine;
    };
    auto same = [](const char* line) { return std::string(line); };
    // Other patched fields: the vertex header's attribute mask at +8 and its count at +12, the
    // index header's index size at +6 and its count at +8, and the bin count at +8. Each index
    // takes 2 bytes and each bin 24.
    const Case cases[] = {
        {"mesh magic", [](std::string& b) { b[0] = 'X'; }, same("Invalid mesh header"), same("Invalid mesh header")},
        {"mesh version", [](std::string& b) { putU16(b, 4, 0x0102); }, same("Invalid mesh header version"),
         same("Invalid mesh header version")},
        {"vertex magic", [&](std::string& b) { b[o.vertexHeader + 3] = 'B'; }, same("Invalid vertex attrib header"),
         same("Invalid vertex attrib header")},
        {"vertex version", [&](std::string& b) { putU16(b, o.vertexHeader + 4, 0x0102); },
         same("Invalid vertex attrib header version"), same("Invalid vertex attrib header version")},
        {"index magic", [&](std::string& b) { b[o.indexHeader] = 'i'; }, same("Invalid index header"),
         same("Invalid index header")},
        {"index version", [&](std::string& b) { putU16(b, o.indexHeader + 4, 0x0102); },
         same("Invalid index header version"), same("Invalid index header version")},
        {"bin magic", [&](std::string& b) { b[o.binHeader + 1] = 'b'; },
         "Invalid index-bin header at pos " + std::to_string(o.binHeader + 12), "Invalid index-bin header at pos -1"},
        {"bin version", [&](std::string& b) { putU16(b, o.binHeader + 4, 0x0102); },
         same("Invalid index-bin header version"), same("Invalid index-bin header version")},
        // Truncations: a missing header or block fails the header that follows.
        {"empty file", [](std::string& b) { b.clear(); }, same("Invalid mesh header"), same("Invalid mesh header")},
        {"half a header", [](std::string& b) { b.resize(5); }, same("Invalid mesh header"),
         same("Invalid mesh header")},
        {"ends in the vertices", [&](std::string& b) { b.resize(o.indexHeader - 10); }, same("Invalid index header"),
         same("Invalid index header")},
        {"ends after the index chunk", [&](std::string& b) { b.resize(o.binHeader); },
         same("Invalid index-bin header at pos -1"), same("Invalid index-bin header at pos -1")},
        {"ends in the bins", [&](std::string& b) { b.resize(o.end - 3); },
         same("Unexpected end of file in the index bins"), same("Unexpected end of file in the index bins")},
        // Counts far beyond the file: refused, never allocated.
        {"absurd vertex count", [&](std::string& b) { putU32(b, o.vertexHeader + 12, 0xFFFFFFFF); },
         same("Invalid index header"), same("Invalid index header")},
        {"absurd index count", [&](std::string& b) { putU32(b, o.indexHeader + 8, 0xFFFFFFFF); },
         same("Invalid index-bin header at pos -1"), same("Invalid index-bin header at pos -1")},
        {"absurd bin count", [&](std::string& b) { putU32(b, o.binHeader + 8, 0xFFFFFFFF); },
         same("Unexpected end of file in the index bins"), same("Unexpected end of file in the index bins")},
        // Contents the format cannot mean.
        {"index size 3", [&](std::string& b) { putU16(b, o.indexHeader + 6, 3); }, same("Invalid index header"),
         same("Invalid index header")},
        {"vertices without attributes", [&](std::string& b) { putU32(b, o.vertexHeader + 8, 0xE0); },
         same("Invalid vertex attrib header"), same("Invalid vertex attrib header")},
        {"index past the vertices", [&](std::string& b) { putU16(b, o.indexHeader + 12 + 8, 4); },
         same("Invalid index 4 at 4 for 4 vertices"), same("Invalid index 4 at 4 for 4 vertices")},
        {"bin past the indices", [&](std::string& b) { putU32(b, o.binHeader + 12 + 24 + 8, 4); },
         same("Invalid index bin 1"), same("Invalid index bin 1")},
        {"unknown primitive", [&](std::string& b) { putU32(b, o.binHeader + 12 + 20, 12); },
         same("Invalid index bin 0"), same("Invalid index bin 0")},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the chosen cases, a count of 0xFFFFFFFF cannot be read, so the header after it fails.
        // The fifth index, at byte 8 of the index body, is set to 4 for 4 vertices. Bin 1's count
        // becomes 4, which runs from index 3 past the 6 indices, and bin 0's primitive type
        // becomes 12.
        std::string bytes = quadBytes();
        c.damage(bytes);
        writeFile(folder / "bad.rmsh", bytes);
        writeCompressed(folder / "bad.rmzh", bytes);
        // One loader serves both reads, and each TestLog block must catch exactly its one line.
        RAWMeshLoader loader;
        {
            TestLog log;
            // A plain file reports the bin-header position 256 + 12 = 268. Once a short read has
            // failed the stream, tellg returns -1 even for a plain file, as in the truncation at
            // the bin header.
            EXPECT_FALSE(loader.loadSoftwareMesh((folder / "bad.rmsh").string()));
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.plainLine});
        }
        {
            TestLog log;
            EXPECT_FALSE(loader.loadSoftwareMesh((folder / "bad.rmzh").string()));
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.compressedLine});
        }
    }
}

TEST(MeshFile, EmptyMeshIsValid)
{
    MeshWriter writer;
    // Only the mask is set, with no vertices, indices or bins, and the loader still accepts the
    // result.
    writer.attributeMask = 0x01;
    std::string bytes;
    ASSERT_TRUE(writer.bytes(bytes));
    std::istringstream stream(bytes);
    Ref<SoftwareMesh> mesh = RAWMeshLoader().loadSoftwareMesh(stream);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->vertices.empty());
    EXPECT_TRUE(mesh->triangles.empty());
}

TEST(MeshWriter, RefusesArraysThatDoNotMatch)
{
    struct Case {
        const char* what;
        std::function<void(MeshWriter&)> change;
    };
    const Case cases[] = {
        {"short positions", [](MeshWriter& w) { w.positions.pop_back(); }},
        {"colours missing", [](MeshWriter& w) { w.colors.clear(); }},
        {"index size 3", [](MeshWriter& w) { w.indexSize = 3; }},
        {"index beyond 16 bits", [](MeshWriter& w) { w.indices[0] = 70000; }},
    };
    // Each case breaks one rule: positions must be three per vertex, every masked attribute needs
    // its array, the index size must be 2 or 4, and 70000 does not fit 2-byte indices.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshWriter writer = quad(0x1F);
        c.change(writer);
        std::string bytes;
        EXPECT_FALSE(writer.bytes(bytes));
        EXPECT_FALSE(writer.error.empty());
    }
    TempDir folder;
    MeshWriter writer = quad(0x1F);
    // A folder that does not exist fails both the plain and the compressed write.
    EXPECT_FALSE(writer.writeFile((folder / "missing" / "m.rmsh").string()));
    EXPECT_FALSE(writer.writeFile((folder / "missing" / "m.rmzh").string()));
}

TEST(MeshFile, LoaderExtensionList)
{
    RAWMeshLoader loader;
    EXPECT_EQ(loader.extensionList(), "rmsh:rmzh");
    // Only colon-terminated entries count: "rmzh" follows the last colon.
    EXPECT_TRUE(loader.accepts("data/models/orn.rmsh"));
    EXPECT_FALSE(loader.accepts("data/models/orn.rmzh"));
    // A name with no dot has no extension.
    EXPECT_FALSE(loader.accepts("orn"));
}

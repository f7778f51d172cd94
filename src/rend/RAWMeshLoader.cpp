// Mesh files into GPU meshes and CPU copies.
#include "rend/RAWMeshLoader.h"

#include "core/GzipStream.h"

#include <cstring>
#include <fstream>

// The extension is searched for anywhere in the name, so "a.rmzh" and "a.rmzh.old" both count as
// compressed, while "a.rmsh" does not.
bool RAWMeshLoader::isCompressedName(const std::string& fileName)
{
    return fileName.find(".rmzh") != std::string::npos;
}

// Compressed names are read through gzifstream and all others through a binary ifstream. A stream
// that reports failure right after opening is dropped, so callers only need a null check.
std::unique_ptr<std::istream> RAWMeshLoader::openStream(const std::string& fileName)
{
    std::unique_ptr<std::istream> stream;
    if (isCompressedName(fileName))
        stream = std::make_unique<gzifstream>(fileName.c_str());
    else
        stream = std::make_unique<std::ifstream>(fileName, std::ios::in | std::ios::binary);
    if (!*stream)
        return nullptr;
    return stream;
}

// A file that cannot be opened and a file that cannot be read both give an empty reference. The
// stream overload does the reading, so file and stream input share one path.
Ref<Mesh> RAWMeshLoader::loadMesh(const std::string& fileName)
{
    std::unique_ptr<std::istream> stream = openStream(fileName);
    if (!stream)
        return {};
    return loadMesh(*stream);
}

// When MeshFile::read rejects the data, the result is an empty reference and no GL objects are
// made.
Ref<Mesh> RAWMeshLoader::loadMesh(std::istream& stream)
{
    MeshFile file;
    if (!file.read(stream))
        return {};
    return createMesh(file);
}

Ref<SoftwareMesh> RAWMeshLoader::loadSoftwareMesh(const std::string& fileName)
{
    std::unique_ptr<std::istream> stream = openStream(fileName);
    if (!stream)
        return {};
    return loadSoftwareMesh(*stream);
}

Ref<SoftwareMesh> RAWMeshLoader::loadSoftwareMesh(std::istream& stream)
{
    MeshFile file;
    if (!file.read(stream))
        return {};
    return createSoftwareMesh(file);
}

// The stride and each of the file's layout.count attributes are set on the buffer before create.
// The vertex block is then uploaded in one piece with usage value 3, the same value ScreenQuad
// names STATIC_DRAW.
Ref<Mesh> RAWMeshLoader::createMesh(const MeshFile& file)
{
    Ref<VertexBuffer> vertices(new VertexBuffer());
    vertices->setStride(file.layout.stride);
    for (int i = 0; i < file.layout.count; ++i) {
        const MeshFormat::AttributeLayout& attribute = file.layout.attributes[i];
        vertices->addAttribute(attribute.semantic, attribute.offset, attribute.components, attribute.normalizedBytes);
    }
    vertices->create();
    vertices->bind();
    vertices->bufferData(3, static_cast<GLsizeiptr>(file.vertexBytes), file.vertexData.get());
    vertices->unbind();

    // The index element size comes from the file, so the index block is uploaded byte for byte,
    // with no widening.
    Ref<IndexBuffer> indices(new IndexBuffer(file.indexSize));
    indices->create();
    indices->bind();
    indices->bufferData(3, static_cast<GLsizeiptr>(file.indexBytes), file.indexData.get());
    indices->unbind();

    Ref<Mesh> mesh(new Mesh());
    mesh->setVertexBuffer(vertices);
    mesh->setIndexBuffer(indices);
    mesh->setIndexBins(file.bins);
    return mesh;
}

Ref<SoftwareMesh> RAWMeshLoader::createSoftwareMesh(const MeshFile& file)
{
    using namespace MeshFormat;
    Ref<SoftwareMesh> mesh(new SoftwareMesh());
    mesh->vertices.resize(file.vertexCount);
    // For each vertex, an attribute the layout lacks gives a null pointer and the field keeps its
    // zero default. A present attribute is copied over the whole field, for example 12 bytes for
    // the position and 4 bytes for the colour.
    for (uint32_t v = 0; v < file.vertexCount; ++v) {
        SoftwareVertex& vertex = mesh->vertices[v];
        if (const uint8_t* data = file.attributeData(v, POSITION_BIT))
            std::memcpy(vertex.position, data, sizeof vertex.position);
        if (const uint8_t* data = file.attributeData(v, NORMAL_BIT))
            std::memcpy(vertex.normal, data, sizeof vertex.normal);
        if (const uint8_t* data = file.attributeData(v, TANGENT_BIT))
            std::memcpy(vertex.tangent, data, sizeof vertex.tangent);
        if (const uint8_t* data = file.attributeData(v, TEXCOORD_BIT))
            std::memcpy(vertex.texCoord, data, sizeof vertex.texCoord);
        if (const uint8_t* data = file.attributeData(v, COLOR_BIT))
            std::memcpy(vertex.color, data, sizeof vertex.color);
    }
    mesh->indices.resize(file.indexCount);
    // file.index reads one index at the file's own element size, and the result is stored widened
    // to uint32_t.
    for (uint32_t i = 0; i < file.indexCount; ++i)
        mesh->indices[i] = file.index(i);
    mesh->bins = file.bins;
    // The file's indices were checked against the vertex count already.
    mesh->buildTriangles();
    return mesh;
}

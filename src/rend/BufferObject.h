// GL buffers: the plain buffer, the vertex buffer with its attribute records and the index buffer.
#pragma once

#include "core/Object.h"
#include "rend/GLTable.h"

#include <GL/glew.h>

#include <array>

// One GL buffer object. The target, usage and access are small integers that
// index fixed tables of GL enums (see BufferObject.cpp).
class BufferObject : public Object {
public:
    // Target kinds: 0 array, 1 element array, 2 pixel pack, 3 pixel unpack,
    // 4 uniform, 5 transform feedback, 6 texture, 7 draw indirect.
    explicit BufferObject(int targetKind);
    ~BufferObject() override;

    // Generates the GL name; false, and nothing done, when it already exists.
    bool create();
    bool bind();
    void unbind();
    // Stores the usage (0 stream draw ... 3 static draw ... 8 dynamic copy) and
    // fills the bound buffer. False, with no GL call, for a usage outside the table.
    bool bufferData(int usage, GLsizeiptr size, const void* data);
    // Maps the bound buffer with access 0 read only, 1 write only, 2 read/write.
    void* map(int access);
    bool unmap();
    // Deletes the GL buffer, if any; the destructor calls it.
    void destroy();

    int targetKind() const { return kind; }
    GLenum target() const;
    int usage() const { return usageIndex; }
    // 3 while the buffer has never been mapped.
    int access() const { return accessIndex; }
    GLuint name() const { return bufferName; }

private:
    int kind;
    int accessIndex = 3;
    int usageIndex = 3;
    GLuint bufferName = 0;
};

// Where one attribute sits inside an interleaved vertex.
struct VertexAttribute {
    int semantic = 0;
    int offset = 0;
    int components = 0;
    // Stored as unsigned bytes that a shader reads as floats in [0, 1]
    // (the mesh files' 4-byte colours); otherwise floats.
    bool normalizedBytes = false;
};

// How one attribute record is handed to glVertexAttribPointer.
struct VertexAttributePointer {
    GLint components;
    GLenum type;
    GLboolean normalized;
};

class VertexBuffer : public BufferObject {
public:
    static constexpr int MAX_ATTRIBUTES = 7;
    // Vertex semantics; programs declare inputs by the names below.
    enum Semantic { POSITION, NORMAL, COLOR, TANGENT, TEXCOORD, BONE_INDEX, BONE_WEIGHT, UNKNOWN, SEMANTIC_COUNT };

    VertexBuffer() : BufferObject(0) {}

    // "POSITION" ... "UNKNOWN" for semantics 0-7; null for anything else.
    static const char* semanticName(int semantic);

    // Set the stride first: an offset beyond it is refused, as is a negative
    // offset or an eighth record. An offset equal to the stride is accepted.
    bool addAttribute(int semantic, int offset, int components, bool normalizedBytes = false);

    void setStride(int bytes) { vertexStride = bytes; }
    int stride() const { return vertexStride; }
    int attributeCount() const { return count; }
    const VertexAttribute& attribute(int index) const { return records[static_cast<size_t>(index)]; }

    // Float records take the component count and type a program declares;
    // byte records are read as normalised unsigned bytes whatever it declares,
    // so a shader's vec4 COLOR sees r, g, b, a in [0, 1].
    static VertexAttributePointer pointerFormat(const VertexAttribute& record, GLint declaredComponents,
                                                GLenum declaredType);

private:
    std::array<VertexAttribute, MAX_ATTRIBUTES> records{};
    int count = 0;
    int vertexStride = 0;
};

class IndexBuffer : public BufferObject {
public:
    // Bytes per index: 2 or 4.
    explicit IndexBuffer(int bytesPerIndex = 2) : BufferObject(1), size(bytesPerIndex) {}

    int indexSize() const { return size; }
    void setIndexSize(int bytesPerIndex) { size = bytesPerIndex; }
    GLenum indexType() const { return size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT; }

private:
    int size;
};

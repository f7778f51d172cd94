// GL buffer objects and the vertex attribute records of vertex buffers.
#include "rend/BufferObject.h"

#include "rend/DeviceError.h"
#include "rend/GLTable.h"

#include <iterator>

namespace {
// Indexed by target kind in the header's order; kind 1, which IndexBuffer passes, gives
// GL_ELEMENT_ARRAY_BUFFER.
constexpr GLenum TARGETS[] = {
    GL_ARRAY_BUFFER,      GL_ELEMENT_ARRAY_BUFFER,       GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER,
    GL_UNIFORM_BUFFER,    GL_TRANSFORM_FEEDBACK_BUFFER,  GL_TEXTURE_BUFFER,    GL_DRAW_INDIRECT_BUFFER,
};
static_assert(std::size(TARGETS) == 8, "eight buffer targets");

constexpr GLenum USAGES[] = {
    GL_STREAM_DRAW, GL_STREAM_READ, GL_STREAM_COPY,  GL_STATIC_DRAW,  GL_STATIC_READ,
    GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY,
};
static_assert(std::size(USAGES) == 9, "nine buffer usages");

constexpr GLenum ACCESSES[] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE};
static_assert(std::size(ACCESSES) == 3, "three map accesses");

constexpr const char* SEMANTIC_NAMES[] = {
    "POSITION", "NORMAL", "COLOR", "TANGENT", "TEXCOORD", "BONE_INDEX", "BONE_WEIGHT", "UNKNOWN",
};
// Entry i names Semantic i, so a record with TEXCOORD (4) matches a program input declared as
// TEXCOORD; the build fails if the enum grows without a name.
static_assert(std::size(SEMANTIC_NAMES) == VertexBuffer::SEMANTIC_COUNT, "one name per vertex semantic");
}

BufferObject::BufferObject(int targetKind)
    : kind(targetKind)
{
}

BufferObject::~BufferObject()
{
    destroy();
}

GLenum BufferObject::target() const
{
    // An unknown kind gives OUTSIDE_TABLE, which GL refuses with an error the check logs.
    return tableEntry(TARGETS, kind);
}

bool BufferObject::create()
{
    // A non-zero name means a buffer exists; destroy sets it back to 0, so create can run again
    // afterwards.
    if (bufferName != 0)
        return false;
    glGenBuffers(1, &bufferName);
    checkGL("BufferObject::create");
    return true;
}

bool BufferObject::bind()
{
    // Binds whatever name is held, 0 included, and returns true whatever checkGL finds.
    glBindBuffer(target(), bufferName);
    checkGL("BufferObject::bind");
    return true;
}

void BufferObject::unbind()
{
    glBindBuffer(target(), 0);
    checkGL("BufferObject::unbind");
}

bool BufferObject::bufferData(int usage, GLsizeiptr size, const void* data)
{
    // usageIndex changes only after inTable accepts the index, so a refused call leaves usage() as
    // it was.
    if (!inTable(USAGES, usage))
        return false;
    usageIndex = usage;
    glBufferData(target(), size, data, USAGES[usage]);
    checkGL("BufferObject::bufferData");
    return true;
}

void* BufferObject::map(int access)
{
    if (!inTable(ACCESSES, access))
        return nullptr;
    // The access is stored before mapping, so access() reports it even when glMapBuffer returns
    // null.
    accessIndex = access;
    void* data = glMapBuffer(target(), ACCESSES[access]);
    checkGL("BufferObject::map");
    return data;
}

bool BufferObject::unmap()
{
    GLboolean intact = glUnmapBuffer(target());
    checkGL("BufferObject::unmap");
    // GL_FALSE from glUnmapBuffer means the store's contents were lost while mapped and must be
    // uploaded again.
    return intact == GL_TRUE;
}

void BufferObject::destroy()
{
    // Returning on 0 lets an explicit destroy and the destructor's follow one another with a
    // single delete.
    if (bufferName == 0)
        return;
    glDeleteBuffers(1, &bufferName);
    checkGL("BufferObject::destroy");
    bufferName = 0;
}

const char* VertexBuffer::semanticName(int semantic)
{
    if (semantic < 0 || semantic >= SEMANTIC_COUNT)
        return nullptr;
    return SEMANTIC_NAMES[semantic];
}

bool VertexBuffer::addAttribute(int semantic, int offset, int components, bool normalizedBytes)
{
    if (count >= MAX_ATTRIBUTES || offset < 0 || offset > vertexStride)
        return false;
    // count is the next free slot: the record goes there, then count advances.
    records[static_cast<size_t>(count++)] = VertexAttribute{semantic, offset, components, normalizedBytes};
    return true;
}

VertexAttributePointer VertexBuffer::pointerFormat(const VertexAttribute& record, GLint declaredComponents,
                                                   GLenum declaredType)
{
    // A byte COLOR record of 4 components gives (4, GL_UNSIGNED_BYTE, GL_TRUE) even when the
    // program declares (3, GL_FLOAT); a float record takes the declared pair and ignores its own
    // components.
    if (record.normalizedBytes)
        return {record.components, GL_UNSIGNED_BYTE, GL_TRUE};
    return {declaredComponents, declaredType, GL_FALSE};
}

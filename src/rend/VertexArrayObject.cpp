// Vertex array objects and their construction from a program and buffers.
#include "rend/VertexArrayObject.h"

#include "rend/DeviceError.h"

#include <cstdint>

VertexArrayObject::~VertexArrayObject()
{
    destroy();
}

bool VertexArrayObject::create()
{
    if (arrayName != 0)
        return false;
    glGenVertexArrays(1, &arrayName);
    checkGL("VertexArrayObject::create");
    return true;
}

void VertexArrayObject::bind()
{
    glBindVertexArray(arrayName);
    checkGL("VertexArrayObject::bind");
}

void VertexArrayObject::unbind()
{
    glBindVertexArray(0);
    checkGL("VertexArrayObject::unbind");
}

void VertexArrayObject::destroy()
{
    if (arrayName == 0)
        return;
    glDeleteVertexArrays(1, &arrayName);
    checkGL("VertexArrayObject::destroy");
    arrayName = 0;
}

Ref<VertexArrayObject> VertexArrayObjectBuilder::buildVertexArrayObject(const Program* program,
                                                                         const VertexBuffer* vertices,
                                                                         const IndexBuffer* indices)
{
    if (!program || !vertices)
        return {};
    const char* method = "VertexArrayObjectBuilder::buildVertexArrayObject";

    // A core context has no vertex array 0 to fall back on: the one bound
    // before (the Device's default) is bound again at the end instead of 0.
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    checkGL(method);

    Ref<VertexArrayObject> array(new VertexArrayObject());
    glGenVertexArrays(1, &array->arrayName);
    checkGL(method);
    glBindVertexArray(array->arrayName);
    checkGL(method);

    glBindBuffer(vertices->target(), vertices->name());
    checkGL(method);

    const Program::AttributeMap& declared = program->attributes();
    for (int i = 0; i < vertices->attributeCount(); ++i) {
        const VertexAttribute& record = vertices->attribute(i);
        const char* semantic = VertexBuffer::semanticName(record.semantic);
        if (!semantic)
            continue;
        auto found = declared.find(semantic);
        if (found == declared.end() || found->second.location < 0)
            continue;
        const Program::AttributeInfo& input = found->second;
        VertexAttributePointer format = VertexBuffer::pointerFormat(record, input.components, input.type);
        GLuint location = static_cast<GLuint>(input.location);
        glVertexAttribPointer(location, format.components, format.type, format.normalized, vertices->stride(),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(record.offset)));
        checkGL(method);
        glEnableVertexAttribArray(location);
        checkGL(method);
    }

    if (indices) {
        // Bound while the new array is: the array keeps it.
        glBindBuffer(indices->target(), indices->name());
        checkGL(method);
        if (indices->indexSize() == 2 || indices->indexSize() == 4)
            array->size = indices->indexSize();
    }

    // The arrays enabled above belong to the new vertex array alone, and the
    // element binding is its state too: nothing is disabled or unbound on the
    // array bound again here, which is left exactly as it was.
    glBindVertexArray(static_cast<GLuint>(previous));
    checkGL(method);
    glBindBuffer(vertices->target(), 0);
    checkGL(method);
    return array;
}

// Vertex array objects: one vertex buffer's attribute bindings for one program, with an index buffer.
#pragma once

#include "core/Object.h"
#include "rend/BufferObject.h"
#include "rend/Program.h"

#include <GL/glew.h>

class VertexArrayObject : public Object {
public:
    VertexArrayObject() = default;
    ~VertexArrayObject() override;

    // Generates the GL name; false, and nothing done, when it already exists.
    bool create();
    void bind();
    void unbind();
    void destroy();

    GLuint name() const { return arrayName; }
    // Bytes per index of the bound index buffer (2 or 4): the Device draws
    // with GL_UNSIGNED_SHORT or GL_UNSIGNED_INT by it.
    int indexSize() const { return size; }
    void setIndexSize(int bytesPerIndex) { size = bytesPerIndex; }

private:
    friend class VertexArrayObjectBuilder;
    GLuint arrayName = 0;
    int size = 2;
};

class VertexArrayObjectBuilder {
public:
    // Records, in a new vertex array, the attributes of the vertex buffer that
    // the program declares (matched by semantic name; others are skipped) and
    // the index buffer, if any, whose index size it copies. The vertex array
    // bound before the call is bound again afterwards, so the Device's default
    // one stays in place. Null for a missing program or vertex buffer.
    static Ref<VertexArrayObject> buildVertexArrayObject(const Program* program, const VertexBuffer* vertices,
                                                         const IndexBuffer* indices = nullptr);
};

// The shared full-screen square.
#include "rend/ScreenQuad.h"

namespace {
// Eight floats, two per vertex, matching the two components given to POSITION below.
constexpr float VERTICES[8] = {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
constexpr int STATIC_DRAW = 3;
}

Ref<VertexBuffer> createScreenQuad()
{
    Ref<VertexBuffer> buffer(new VertexBuffer());
    // Any failed step returns an empty reference. The buffer is unbound after the upload even when
    // the upload failed, before that failure is checked.
    if (!buffer->create() || !buffer->bind())
        return Ref<VertexBuffer>();
    bool filled = buffer->bufferData(STATIC_DRAW, sizeof VERTICES, VERTICES);
    buffer->unbind();
    // The attribute starts at offset 0 with 2 components, so vertex n reads floats 2n and 2n+1.
    if (!filled || !buffer->addAttribute(VertexBuffer::POSITION, 0, 2))
        return Ref<VertexBuffer>();
    return buffer;
}

// Particle storage and its stream vertex buffer.
#include "effects/ParticleSystem.h"

#include "core/Log.h"

#include <cstddef>
#include <cstring>

namespace {
// These values are passed to the buffer wrapper's bufferData and map calls as the usage and the
// access.
constexpr int STREAM_DRAW = 0;
constexpr int WRITE_ONLY = 1;
}

bool ParticleSystem::create()
{
    // Calling create again resets every particle to a value-initialised one.
    particles.assign(PARTICLE_COUNT, Particle{});
    // The old buffer is dropped first, so upload returns false if create returns early.
    buffer.reset();
    if (particles.empty())
        return false;

    Ref<VertexBuffer> made(new VertexBuffer());
    made->setStride(STRIDE);
    // The field offsets map onto the attributes: position at byte 0, velocity at 12, extraA at 24
    // and extraB at 36, with a stride of 48.
    made->addAttribute(VertexBuffer::POSITION, offsetof(Particle, position), 3);
    made->addAttribute(VertexBuffer::NORMAL, offsetof(Particle, velocity), 3);
    made->addAttribute(VertexBuffer::COLOR, offsetof(Particle, extraA), 3);
    made->addAttribute(VertexBuffer::TANGENT, offsetof(Particle, extraB), 3);
    made->create();
    made->bind();
    // Passing null data only allocates the buffer: 1024 × 48 = 49152 bytes.
    made->bufferData(STREAM_DRAW, static_cast<GLsizeiptr>(particles.size() * sizeof(Particle)), nullptr);
    made->unbind();
    buffer = made;
    return true;
}

bool ParticleSystem::upload()
{
    if (!buffer)
        return false;
    buffer->bind();
    void* mapped = buffer->map(WRITE_ONLY);
    if (!mapped) {
        buffer->unbind();
        Log::instance().write("ParticleSystem::upload: the vertex buffer could not be mapped");
        return false;
    }
    // This copies count × 48 bytes, the same size as the allocation in create, because the
    // particle count never changes between the two calls.
    std::memcpy(mapped, particles.data(), particles.size() * sizeof(Particle));
    buffer->unmap();
    buffer->unbind();
    return true;
}

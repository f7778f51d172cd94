// A fixed array of point particles mirrored into one stream vertex buffer;
// its owner moves them and uploads them every frame.
#pragma once

#include "core/Object.h"
#include "core/Vector3.h"
#include "rend/BufferObject.h"

#include <cstddef>
#include <vector>

// One particle, also one vertex of the buffer: four attributes of 3 floats.
struct Particle {
    Vector3 position;
    Vector3 velocity;
    // Free per-particle vectors for the owner's shader.
    Vector3 extraA;
    Vector3 extraB;
};
static_assert(sizeof(Particle) == 48, "a particle is 12 floats, the vertex layout");

class ParticleSystem : public Object {
public:
    static constexpr int PARTICLE_COUNT = 1024;
    static constexpr int STRIDE = static_cast<int>(sizeof(Particle));

    ParticleSystem() = default;

    // Replaces any previous particles with PARTICLE_COUNT zeroed ones and
    // allocates their vertex buffer (stream draw, no data) once. True when
    // the buffer was created.
    bool create();
    // Copies every particle, in array order, through one write-only mapping.
    // False, and the buffer unchanged, before create or when GL refuses the
    // mapping.
    bool upload();

    int count() const { return static_cast<int>(particles.size()); }
    Particle& particle(int index) { return particles[static_cast<std::size_t>(index)]; }
    const Particle& particle(int index) const { return particles[static_cast<std::size_t>(index)]; }
    const Ref<VertexBuffer>& vertexBuffer() const { return buffer; }

private:
    std::vector<Particle> particles;
    Ref<VertexBuffer> buffer;
};

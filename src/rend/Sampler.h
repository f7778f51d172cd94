// A GL sampler object that a program binds to one of its texture units.
#pragma once

#include "core/Object.h"
#include "rend/SamplerState.h"

#include <GL/glew.h>

class Sampler : public Object {
public:
    Sampler() = default;
    ~Sampler() override;

    void create();
    // Sends every field, without comparing with what was applied before.
    void setSamplerState(const SamplerState& state);
    void bind(int unit);
    void unbind(int unit);
    void destroy();

    GLuint handle() const { return glName; }
    const SamplerState& state() const { return applied; }

private:
    GLuint glName = 0;
    SamplerState applied;
};

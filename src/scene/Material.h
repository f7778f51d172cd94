// A state node that sets a program, textures, uniform values and
// fixed-function states for everything below it.
#pragma once

#include "rend/DeviceState.h"
#include "rend/Program.h"
#include "rend/SamplerSet.h"
#include "rend/Uniforms.h"
#include "scene/State.h"

#include <cstdint>

class Material : public State {
public:
    static constexpr uint8_t USES_PROGRAM = 0x01;
    static constexpr uint8_t USES_SAMPLERS = 0x02;
    static constexpr uint8_t USES_BLEND = 0x04;
    static constexpr uint8_t USES_DEPTH_STENCIL = 0x08;
    static constexpr uint8_t USES_RASTERIZER = 0x10;
    static constexpr uint8_t USES_UNIFORMS = 0x20;

    // Pushes what the flags name; uniform values are applied and never restored.
    void apply(StateSet& states) override;
    // Pops in the reverse order and re-sends each state that is left on top.
    void restore(StateSet& states) override;

    Ref<Program> program;
    bool programPointSize = false;
    Ref<SamplerSet> samplerSet;
    Ref<Uniforms> uniforms;
    BlendState blendState;
    DepthStencilState depthStencilState;
    RasterizerState rasterizerState;
    uint8_t flags = 0;
};

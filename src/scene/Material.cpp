// Material state push and pop through the state set.
#include "scene/Material.h"

#include "scene/StateSet.h"

// Each flagged state is pushed onto its stack in the StateSet and then sent to the device.
void Material::apply(StateSet& states)
{
    Device& device = *states.device;
    if (flags & USES_PROGRAM) {
        // Program point size is turned on only alongside the program and turned off in restore.
        if (programPointSize)
            device.programPointSize(true);
        states.pushProgram(program);
    }
    if (flags & USES_SAMPLERS) {
        // Pushed before sending, so restore can pop it and re-send the state below.
        states.samplerSetStack.push_back(samplerSet);
        device.setSamplerSet(samplerSet);
    }
    // Uniform values go straight to the program and have no stack; restore leaves them as they
    // are.
    if ((flags & USES_UNIFORMS) && uniforms)
        uniforms->apply();
    if (flags & USES_BLEND) {
        states.blendStack.push_back(blendState);
        device.setBlendState(blendState);
    }
    if (flags & USES_DEPTH_STENCIL) {
        states.depthStack.push_back(depthStencilState);
        device.setDepthStencilState(depthStencilState);
    }
    if (flags & USES_RASTERIZER) {
        states.rasterizerStack.push_back(rasterizerState);
        device.setRasterizerState(rasterizerState);
    }
}

namespace {
// Pops the top and hands the new top, if any, to send.
template <class T, class Send>
void popAndResend(std::vector<T>& stack, Send send)
{
    // Popping an empty stack is skipped; once the stack empties nothing is re-sent and the device
    // keeps the last state sent.
    if (!stack.empty())
        stack.pop_back();
    if (!stack.empty())
        send(stack.back());
}
}

// Flags must be the same as at apply, or the stacks pop entries that another node pushed.
void Material::restore(StateSet& states)
{
    Device& device = *states.device;
    if (flags & USES_RASTERIZER)
        popAndResend(states.rasterizerStack, [&](const RasterizerState& top) { device.setRasterizerState(top); });
    if (flags & USES_DEPTH_STENCIL)
        popAndResend(states.depthStack, [&](const DepthStencilState& top) { device.setDepthStencilState(top); });
    if (flags & USES_BLEND)
        popAndResend(states.blendStack, [&](const BlendState& top) { device.setBlendState(top); });
    if (flags & USES_SAMPLERS)
        popAndResend(states.samplerSetStack, [&](const Ref<SamplerSet>& top) { device.setSamplerSet(top); });
    if (flags & USES_PROGRAM) {
        // Point size goes off before the program below is sent again.
        if (programPointSize)
            device.programPointSize(false);
        popAndResend(states.programStack, [&](const Ref<Program>& top) { device.setProgram(top); });
    }
}

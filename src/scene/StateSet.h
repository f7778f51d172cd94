// The render-state stacks of one traversal: states pushed by scene nodes on
// the way down and popped on the way back, each change sent to the device.
#pragma once

#include "core/Object.h"
#include "rend/Device.h"

#include <vector>

class StateSet : public Object {
public:
    explicit StateSet(const Ref<Device>& device);

    // Empties every stack, then pushes and sends the default blend,
    // depth/stencil and rasterizer states.
    void reset();
    // Pushes and binds the program while the device lets programs switch;
    // otherwise pushes a placeholder and binds nothing.
    void pushProgram(const Ref<Program>& program);

    Ref<Device> device;
    // Vectors, so that a traversal pushes into storage the frames before it
    // left behind instead of asking the heap for every state.
    std::vector<BlendState> blendStack;
    std::vector<DepthStencilState> depthStack;
    std::vector<RasterizerState> rasterizerStack;
    std::vector<Ref<SamplerSet>> samplerSetStack;
    std::vector<Ref<Program>> programStack;
    // Stands in for a program while switching is locked; always empty here.
    Ref<Program> heldProgram;

    BlendState defaultBlend;
    DepthStencilState defaultDepthStencil;
    RasterizerState defaultRasterizer;
};

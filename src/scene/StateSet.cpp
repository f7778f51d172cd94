// State stacks and their defaults.
#include "scene/StateSet.h"

StateSet::StateSet(const Ref<Device>& target) : device(target)
{
    // Scene passes draw with a less-or-equal depth test and write depth;
    // blending off and back-face culling are the record defaults already.
    defaultDepthStencil.depthTest = true;
    defaultDepthStencil.depthWrite = true;
    defaultDepthStencil.depthFunction = 2;
}

void StateSet::reset()
{
    blendStack.clear();
    depthStack.clear();
    rasterizerStack.clear();
    samplerSetStack.clear();
    programStack.clear();
    blendStack.push_back(defaultBlend);
    depthStack.push_back(defaultDepthStencil);
    rasterizerStack.push_back(defaultRasterizer);
    device->setBlendState(defaultBlend);
    device->setDepthStencilState(defaultDepthStencil);
    device->setRasterizerState(defaultRasterizer);
}

void StateSet::pushProgram(const Ref<Program>& program)
{
    if (device->programSwitchingEnabled()) {
        programStack.push_back(program);
        device->setProgram(program);
    } else {
        programStack.push_back(heldProgram);
    }
}

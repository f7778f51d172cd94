// The multi-pass engines' shared quad and the steps every full-screen draw takes.
#include "post/MultiPassEngine.h"

#include "rend/Device.h"
#include "rend/ScreenQuad.h"

#include <algorithm>

namespace {

constexpr int QUAD_STRIDE = 8;

// Held here for as long as an engine holds it too. The last engine to let go
// clears it, so the GL buffer goes while its context is still current; it
// counts its engines rather than the references, since the device may still
// hold the quad it drew with.
struct SharedQuad {
    Ref<VertexBuffer> quad;
    int engines = 0;
};

SharedQuad& processQuad()
{
    static SharedQuad shared;
    return shared;
}

} // namespace

MultiPassEngine::~MultiPassEngine()
{
    MultiPassEngine::release();
}

const Ref<VertexBuffer>& MultiPassEngine::sharedScreenQuad()
{
    return processQuad().quad;
}

bool MultiPassEngine::init(const Ref<Framebuffer>& firstTarget, const Ref<Framebuffer>& secondTarget)
{
    first = firstTarget;
    second = secondTarget;
    if (screenQuad)
        return true;
    SharedQuad& shared = processQuad();
    if (!shared.quad) {
        shared.quad = createScreenQuad();
        if (!shared.quad)
            return false;
        shared.quad->setStride(QUAD_STRIDE);
    }
    screenQuad = shared.quad;
    ++shared.engines;
    return true;
}

void MultiPassEngine::release()
{
    first.reset();
    second.reset();
    vertexArray.reset();
    if (!screenQuad)
        return;
    screenQuad.reset();
    SharedQuad& shared = processQuad();
    if (--shared.engines == 0)
        shared.quad.reset();
}

void MultiPassEngine::buildVertexArray(const Ref<Program>& program)
{
    vertexArray = VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), screenQuad.get());
}

void MultiPassEngine::beginDraw(Device& device, const Ref<Framebuffer>& target, const Ref<Program>& program)
{
    device.setFramebuffer(target);
    device.setProgram(program);
}

void MultiPassEngine::drawQuad(Device& device, const Ref<SamplerSet>& samplers)
{
    device.setSamplerSet(samplers);
    device.setVertexArrayObject(vertexArray);
    device.drawArrays(PrimitiveTriangleStrip, 0, 4);
    device.setVertexArrayObject(Ref<VertexArrayObject>());
}

Ref<SamplerSet> MultiPassEngine::samplerSet(const SamplerSets& sets, size_t index)
{
    return index < sets.size() ? sets[index] : Ref<SamplerSet>();
}

int MultiPassEngine::boundedPasses(int passCount)
{
    return std::clamp(passCount, 0, MAX_PASSES);
}

void MultiPassEngine::texelSize(const Ref<Framebuffer>& framebuffer, float texel[2])
{
    const int width = framebuffer ? framebuffer->width() : 0;
    const int height = framebuffer ? framebuffer->height() : 0;
    texel[0] = 1.0f / static_cast<float>(std::max(width, 1));
    texel[1] = 1.0f / static_cast<float>(std::max(height, 1));
}

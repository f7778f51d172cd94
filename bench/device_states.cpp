// What the Device's state cache saves: a frame of typical passes set through
// the cache and with every state sent, timed, with the GL calls each sends.
#include "rend/Device.h"

#include "GLTestContext.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One pass's blend, depth-stencil and rasterizer states; each field keeps its default unless
// framePasses sets it, and frame applies the three in that order.
struct Pass {
    BlendState blend;
    DepthStencilState depth;
    RasterizerState raster;
};

// A G-buffer pass, three additive light passes, a particle pass and two
// full-screen post passes, as a deferred frame sets them.
std::vector<Pass> framePasses()
{
    // Seven passes in all; neighbours often repeat a state, so the cached run can skip GL calls
    // that the every-state run still sends.
    std::vector<Pass> passes;
    Pass geometry;
    geometry.depth.depthTest = true;
    geometry.depth.depthFunction = CompareLequal;
    geometry.depth.stencilTest = true;
    geometry.depth.stencilFunction = CompareAlways;
    // With stencilFunction always and depthPass replace, fragments that pass the depth test write
    // reference 1 into the stencil buffer.
    geometry.depth.stencilReference = 1;
    geometry.depth.depthPass = StencilReplace;
    passes.push_back(geometry);

    Pass light;
    light.blend.enabled = true;
    light.blend.bufferMask = 1;
    light.blend.srcRGB = BlendOne;
    light.blend.dstRGB = BlendOne;
    light.depth.depthWrite = false;
    light.depth.depthTest = true;
    light.depth.depthFunction = CompareGequal;
    light.raster.cullFace = CullFront;
    light.raster.pointSize = 8.0f;
    // The same light pass is pushed three times, so the second and third match the cached state
    // exactly.
    for (int i = 0; i < 3; ++i)
        passes.push_back(light);

    // Particles copy the light pass and change only the source factor and culling, so most of
    // their state already matches the cache.
    Pass particles = light;
    particles.blend.srcRGB = BlendSrcAlpha;
    particles.blend.dstRGB = BlendOne;
    particles.raster.cullEnabled = false;
    passes.push_back(particles);

    Pass post;
    post.depth.depthWrite = false;
    post.raster.cullEnabled = false;
    passes.push_back(post);
    passes.push_back(post);
    return passes;
}

struct Context {
    std::unique_ptr<GLTestContext> gl;
    Ref<Device> device;
    Context()
    {
        // Up to five tries; if none gives a ready context, device stays null and every benchmark
        // skips with an error.
        for (int attempt = 0; attempt < 5 && !(gl && gl->ready()); ++attempt) {
            gl.reset();
            gl = std::make_unique<GLTestContext>();
        }
        if (gl->ready())
            device = new Device();
    }
};

Context& context()
{
    // One context and device, made on first use and shared by all three benchmarks.
    static Context shared;
    return shared;
}

void frame(benchmark::State& state, bool everyState)
{
    Context& c = context();
    if (!c.device) {
        state.SkipWithError("no GL context");
        return;
    }
    Device& device = *c.device;
    device.setSendEveryState(everyState);
    const std::vector<Pass> passes = framePasses();
    GLCallCounts perFrame;
    for (auto _ : state) {
        device.resetDevice();
        for (const Pass& pass : passes) {
            device.setBlendState(pass.blend);
            device.setDepthStencilState(pass.depth);
            device.setRasterizerState(pass.raster);
        }
        // Overwritten each iteration, so the reported counter is the last frame's state calls.
        perFrame = device.callCounter().frame();
    }
    // The device is shared, so the flag is cleared here; otherwise the next benchmark would start
    // in every-state mode.
    device.setSendEveryState(false);
    state.counters["gl_state_calls_per_frame"] = double(perFrame.state);
    state.counters["passes"] = double(passes.size());
}

void BM_FrameThroughTheCache(benchmark::State& state) { frame(state, false); }
void BM_FrameSendingEveryState(benchmark::State& state) { frame(state, true); }

// The cost of a state set that the cache answers without a GL call.
void BM_RedundantBlendState(benchmark::State& state)
{
    Context& c = context();
    if (!c.device) {
        state.SkipWithError("no GL context");
        return;
    }
    BlendState blend;
    blend.enabled = true;
    blend.bufferMask = 1;
    blend.srcRGB = BlendOne;
    blend.dstRGB = BlendOne;
    // Set once before timing, so every timed call repeats a state the cache already holds.
    c.device->setBlendState(blend);
    for (auto _ : state)
        c.device->setBlendState(blend);
}

} // namespace

BENCHMARK(BM_FrameThroughTheCache);
BENCHMARK(BM_FrameSendingEveryState);
BENCHMARK(BM_RedundantBlendState);
BENCHMARK_MAIN();

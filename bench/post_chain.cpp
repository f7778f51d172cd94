// What the post chain costs on this machine's GL: each engine and the
// composite at 1280 x 720 and 640 x 360, each beside its floor measured in the
// same iterations: the same passes into the same targets with a shader that
// only copies its input (and, for reference, one that only fills). The chain
// as the demo runs it is timed the same way. ratio is wall time over the
// floor's; cpu_ratio the same in processor time, which other work on the
// machine disturbs less.
#include "PostRig.h"

#include "GLTestContext.h"

#include "content/Registry.h"
#include "rend/ScreenQuad.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

const char* const COPY_SHADER = R"(#version 420 core
uniform sampler2D tex;
in vec2 uv;
out vec4 fragment;
void main() { fragment = texture(tex, uv); }
)";

const char* const FILL_SHADER = R"(#version 420 core
out vec4 fragment;
void main() { fragment = vec4(0.25, 0.5, 0.75, 1.0); }
)";

// One pass of a floor: a target (none for the back buffer) and what it reads.
struct FloorPass {
    const char* target;
    const char* source;
};

class World {
public:
    World(int width, int height)
        : gl(std::make_unique<GLTestContext>(4, 2, width, height))
    {
        if (!gl->ready())
            return;
        device = new Device();
        rig = std::make_unique<PostRig>(NOCTURNE_SOURCE_DIR_FOR_BENCH "/data/", width, height);
        copy = floorProgram("bench/copy", COPY_SHADER);
        fill = floorProgram("bench/fill", FILL_SHADER);
        quad = createScreenQuad();
        copyArray = VertexArrayObjectBuilder::buildVertexArrayObject(copy.get(), quad.get());
        fillArray = VertexArrayObjectBuilder::buildVertexArrayObject(fill.get(), quad.get());
        chain = new BlitEngine();
        if (!rig->ready() || !chain->init("hos_gradient", width, height))
            return;
        device->resetDevice();
        rig->renderScene(*device, nightScene());
        rig->handCamera(*chain);
        chain->gammaParams[1] = 2.2f;
        chain->passCounts[BlitEngine::EffectStored] = 2;
        chain->dofParams[0] = 7.0f;
        chain->dofParams[1] = 2.0f;
        chain->dofParams[2] = 8.0f;
        working = true;
    }
    ~World()
    {
        chain.reset();
        rig.reset();
        device.reset();
    }

    bool ready() const { return working; }

    // The passes of a floor, drawn with the copy (or fill) program.
    void drawFloor(const std::vector<FloorPass>& passes, bool fillOnly)
    {
        const Ref<Program>& program = fillOnly ? fill : copy;
        device->setBlendState(BlendState());
        for (const FloorPass& pass : passes) {
            if (pass.target)
                device->setFramebuffer(Ref<Framebuffer>(framebufferRegistry().find(pass.target)));
            else
                device->setBackbuffer(rig->width(), rig->height());
            device->setProgram(program);
            Ref<SamplerSet> set(new SamplerSet);
            if (!fillOnly)
                set->add(Ref<Texture>(textureRegistry().find(pass.source)), 0);
            device->setSamplerSet(set);
            device->setVertexArrayObject(fillOnly ? fillArray : copyArray);
            device->drawArrays(PrimitiveTriangleStrip, 0, 4);
            device->setVertexArrayObject(Ref<VertexArrayObject>());
        }
    }

    std::unique_ptr<GLTestContext> gl;
    Ref<Device> device;
    std::unique_ptr<PostRig> rig;
    Ref<BlitEngine> chain;

private:
    Ref<Program> floorProgram(const char* name, const char* fragment)
    {
        Ref<Program> program(new Program(name));
        program->setShader(StageVertex, Ref<Shader>(new Shader("quad.vert",
                                                                 "#version 420 core\nin vec2 POSITION; out vec2 uv;\n"
                                                                 "void main() { uv = POSITION;\n"
                                                                 "gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0); }\n",
                                                                 StageVertex)));
        program->setShader(StageFragment, Ref<Shader>(new Shader("floor.frag", fragment, StageFragment)));
        program->compile();
        return program;
    }

    Ref<Program> copy;
    Ref<Program> fill;
    Ref<VertexBuffer> quad;
    Ref<VertexArrayObject> copyArray;
    Ref<VertexArrayObject> fillArray;
    bool working = false;
};

std::unique_ptr<World>& currentWorld()
{
    static std::unique_ptr<World> current;
    return current;
}

World& world(int width, int height)
{
    std::unique_ptr<World>& current = currentWorld();
    if (!current || current->rig == nullptr || current->rig->width() != width || current->rig->height() != height) {
        current.reset();
        current = std::make_unique<World>(width, height);
    }
    return *current;
}

// Processor time of the whole process (the driver's threads included), in ms.
double processorMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0
           + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
}

// Wall and processor time of some GL work, finished.
struct Spent {
    double wall = 0.0;
    double processor = 0.0;
    Spent& operator+=(const Spent& other)
    {
        wall += other.wall;
        processor += other.processor;
        return *this;
    }
};

Spent timeOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double processorStart = processorMilliseconds();
    work();
    glFinish();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            processorMilliseconds() - processorStart};
}

// Times work and its floor passes in turn, iteration by iteration, so that
// both see the same load on the machine.
void measure(benchmark::State& state, const std::function<void(World&)>& setUp, const std::function<void(World&)>& work,
             const std::vector<FloorPass>& floorPasses)
{
    World& w = world(int(state.range(0)), int(state.range(1)));
    if (!w.ready()) {
        state.SkipWithError("no GL context or post chain");
        return;
    }
    setUp(w);
    // The driver compiles a shader for each state it meets on its first draw:
    // that is not what a frame costs.
    w.device->resetDevice();
    timeOf([&] {
        work(w);
        w.drawFloor(floorPasses, false);
        w.drawFloor(floorPasses, true);
    });
    Spent workTime, copyTime, fillTime;
    for (auto _ : state) {
        w.device->resetDevice();
        const Spent spent = timeOf([&] { work(w); });
        copyTime += timeOf([&] { w.drawFloor(floorPasses, false); });
        fillTime += timeOf([&] { w.drawFloor(floorPasses, true); });
        workTime += spent;
        state.SetIterationTime(spent.wall / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["ms"] = workTime.wall / n;
    state.counters["floor_ms"] = copyTime.wall / n;
    state.counters["ratio"] = workTime.wall / copyTime.wall;
    state.counters["fill_ms"] = fillTime.wall / n;
    // Processor time is steadier than wall time while other work shares the machine.
    state.counters["cpu_ratio"] = workTime.processor / copyTime.processor;
    state.counters["passes"] = double(floorPasses.size());
}

std::vector<FloorPass> pingPong(const char* second, const char* secondColour, int passes)
{
    std::vector<FloorPass> list;
    for (int i = 0; i < passes; ++i) {
        list.push_back({"blur_temp", i == 0 ? "ssao_buffer" : secondColour});
        list.push_back({second, "blur_temp_color"});
    }
    return list;
}

const std::vector<FloorPass> SSAO_PASS = {{"ssao_buffer", "light_accumulation"}};
const std::vector<FloorPass> COMPOSITE_PASS = {{nullptr, "ssao_buffer"}};

void BM_SSAO(benchmark::State& state)
{
    measure(
        state, [](World&) {}, [](World& w) { w.chain->ssao->render(*w.device, w.chain->ssaoSets, 1); }, SSAO_PASS);
}

void BM_Glow(benchmark::State& state)
{
    measure(
        state, [](World&) {}, [](World& w) { w.chain->glow->render(*w.device, w.chain->glowSets, 1); },
        pingPong("blur", "blur_color", 1));
}

void BM_DepthOfFieldBlur(benchmark::State& state)
{
    measure(
        state, [](World&) {}, [](World& w) { w.chain->dofBlur->render(*w.device, w.chain->dofBlurSets, 2); },
        pingPong("dof", "dof_color", 2));
}

void BM_RadialBlur(benchmark::State& state)
{
    measure(
        state, [](World& w) { w.chain->radialBlur->params[0] = 0.3f; },
        [](World& w) { w.chain->radialBlur->render(*w.device, w.chain->radialBlurSets, 2); },
        pingPong("blur", "blur_color", 2));
}

void BM_LightStreaks(benchmark::State& state)
{
    // Two iterations of two draws each.
    measure(
        state, [](World&) {}, [](World& w) { w.chain->lightStreaks->render(*w.device, w.chain->lightStreaksSets, 2); },
        {{"blur_temp", "ssao_buffer"}, {"blur_temp", "ssao_buffer"}, {"blur", "blur_temp_color"}, {"blur", "blur_temp_color"}});
}

void BM_MotionBlur(benchmark::State& state)
{
    measure(
        state, [](World&) {}, [](World& w) { w.chain->motionBlur->render(*w.device, w.chain->motionBlurSets, 1); },
        {{"dof", "ssao_buffer"}});
}

void BM_Composite(benchmark::State& state)
{
    measure(
        state,
        [](World& w) {
            w.chain->effects[BlitEngine::EffectGlow] = true;
            w.chain->effects[BlitEngine::EffectDepthOfField] = true;
            w.chain->updateVariant();
        },
        [](World& w) {
            // The composite alone: the engines' results stay from earlier runs.
            Ref<SSAOEngine> ssao = w.chain->ssao;
            w.chain->ssao.reset();
            bool effects[BlitEngine::EFFECT_COUNT];
            std::copy(w.chain->effects, w.chain->effects + BlitEngine::EFFECT_COUNT, effects);
            w.chain->effects[BlitEngine::EffectGlow] = false;
            w.chain->effects[BlitEngine::EffectDepthOfField] = false;
            w.chain->render(*w.device);
            std::copy(effects, effects + BlitEngine::EFFECT_COUNT, w.chain->effects);
            w.chain->ssao = ssao;
        },
        COMPOSITE_PASS);
}

// The whole chain as the demo runs it: SSAO, then one of glow, light streaks
// or radial blur, a little depth of field, and the composite.
void chainAs(benchmark::State& state, int effect, int passes)
{
    std::vector<FloorPass> floor = SSAO_PASS;
    if (effect == BlitEngine::EffectLightStreaks) {
        for (int i = 0; i < passes + (passes & 1); ++i)
            for (int draw = 0; draw < 2; ++draw)
                floor.push_back({i % 2 ? "blur" : "blur_temp", i % 2 ? "blur_temp_color" : "ssao_buffer"});
    } else {
        for (const FloorPass& pass : pingPong("blur", "blur_color", passes))
            floor.push_back(pass);
    }
    for (const FloorPass& pass : pingPong("dof", "dof_color", 2))
        floor.push_back(pass);
    floor.push_back(COMPOSITE_PASS[0]);
    measure(
        state,
        [effect, passes](World& w) {
            std::fill(w.chain->effects, w.chain->effects + BlitEngine::EFFECT_COUNT, false);
            w.chain->effects[effect] = true;
            w.chain->effects[BlitEngine::EffectDepthOfField] = true;
            w.chain->passCounts[effect] = passes;
            w.chain->radialBlur->params[0] = 0.3f;
            w.chain->updateVariant();
        },
        [](World& w) { w.chain->render(*w.device); }, floor);
}

void BM_ChainWithGlow(benchmark::State& state) { chainAs(state, BlitEngine::EffectGlow, 1); }
void BM_ChainWithLightStreaks(benchmark::State& state) { chainAs(state, BlitEngine::EffectLightStreaks, 2); }
void BM_ChainWithRadialBlur(benchmark::State& state) { chainAs(state, BlitEngine::EffectRadialBlur, 2); }

} // namespace

// Every benchmark at one size before the next size, so that the chain and its
// programs are built once per size.
int main(int argc, char** argv)
{
    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"SSAO", BM_SSAO},
        {"Glow", BM_Glow},
        {"DepthOfFieldBlur", BM_DepthOfFieldBlur},
        {"RadialBlur", BM_RadialBlur},
        {"LightStreaks", BM_LightStreaks},
        {"MotionBlur", BM_MotionBlur},
        {"Composite", BM_Composite},
        {"ChainWithGlow", BM_ChainWithGlow},
        {"ChainWithLightStreaks", BM_ChainWithLightStreaks},
        {"ChainWithRadialBlur", BM_ChainWithRadialBlur},
    };
    for (const auto& size : {std::pair{1280, 720}, std::pair{640, 360}})
        for (const auto& [name, function] : benchmarks)
            benchmark::RegisterBenchmark(name, function)
                ->Args({size.first, size.second})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // GL objects go while their context is there.
    currentWorld().reset();
    return 0;
}

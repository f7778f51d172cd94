// What the demo generates at start-up: each generated texture (made and
// uploaded), all of them as the application makes them, and the seven tree
// ribbons as the main part builds them; set against the bare noise
// evaluations the curl texture needs and a bare upload of the ribbons' bytes.
#include "content/Registry.h"
#include "effects/EnvelopeShapeFunctor.h"
#include "effects/ShapeExtrude.h"
#include "effects/SimpleCurl3D.h"
#include "nocturne/GeneratedTextures.h"
#include "rend/Texture.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {
constexpr float PI = std::numbers::pi_v<float>;

// Creates the one GL context that every benchmark shares, on the first call only, and never
// deletes it; the vertex array is made only when the context came up, and the context is returned
// either way so callers can test ready().
GLTestContext* glContext()
{
    static GLTestContext* context = [] {
        auto* made = new GLTestContext();
        if (made->ready()) {
            // Index buffers bind into a vertex array in a core context.
            GLuint vao = 0;
            glGenVertexArrays(1, &vao);
            glBindVertexArray(vao);
        }
        return made;
    }();
    return context;
}

// A data folder holding a gradient file, as the demo's would.
struct DataFolder {
    // Declared before path so it is constructed first; path's initialiser reads folder.path(),
    // which needs the folder to exist already.
    TempDir folder;
    std::string path;
    // The trailing slash lets callers append a bare file name, as gradient does with
    // "hos_gradient.grad".
    DataFolder() : path(folder.path().string() + "/")
    {
        std::string bytes;
        // Writes 768 bytes whose values are i * 5 wrapped into a char, so they cycle through 0 to
        // 255; for example, i = 52 gives 260, which is stored as 4.
        for (int i = 0; i < 768; ++i)
            bytes.push_back(static_cast<char>(i * 5));
        writeFile(folder / "hos_gradient.grad", bytes);
    }
};

// One folder for the whole run, made on first use, so every benchmark reads the same gradient
// file.
DataFolder& data()
{
    static DataFolder made;
    return made;
}

// Marks the benchmark as skipped and returns false when there is no context; callers must return
// before entering the timing loop, or they would issue GL calls without a context.
bool needsContext(benchmark::State& state)
{
    if (glContext()->ready())
        return true;
    state.SkipWithError("no GL context (run under a display)");
    return false;
}

// Each iteration times make() and glFinish together, so the time covers both building the data and
// the GL upload finishing; the Ref goes out of scope at the end of every iteration.
template <class Make>
void textureBenchmark(benchmark::State& state, Make make)
{
    if (!needsContext(state))
        return;
    for (auto _ : state) {
        Ref<Texture> texture = make();
        // Without this, queued GL work would be charged to a later iteration, or never measured at
        // all.
        glFinish();
        if (!texture)
            state.SkipWithError("the texture was not created");
    }
}

// The gradient file is read inside the lambda, so the file read is part of each iteration's time.
void gradient(benchmark::State& state)
{
    textureBenchmark(state, [] {
        return GeneratedTextures::createGradientTexture(GeneratedTextures::readGradient(data().path + "hos_gradient.grad"));
    });
}

void randomNormals(benchmark::State& state)
{
    textureBenchmark(state,
                     [] { return GeneratedTextures::createRandomNormalsTexture(GeneratedTextures::randomNormals()); });
}

void curlVelocity2D(benchmark::State& state)
{
    textureBenchmark(state,
                     [] { return GeneratedTextures::createCurlVelocity2DTexture(GeneratedTextures::curlVelocity2D()); });
}

// A fresh SimpleCurl3D is built in every iteration, so its construction counts as well as the
// field sampling and the upload.
void curlVelocity3D(benchmark::State& state)
{
    textureBenchmark(state, [] {
        Ref<SimpleCurl3D> field(new SimpleCurl3D());
        return GeneratedTextures::createCurlVelocity3DTexture(GeneratedTextures::curlVelocity3D(*field));
    });
}

// Everything the application's onCreateContent does, into an empty registry.
void createContent(benchmark::State& state)
{
    if (!needsContext(state))
        return;
    TestLog quiet;
    for (auto _ : state) {
        GeneratedTextures::createAll(data().path);
        glFinish();
        // Emptying the registries is left out of the timing, and it makes each iteration start
        // from an empty registry, as the application's does.
        state.PauseTiming();
        clearRegistries();
        state.ResumeTiming();
    }
}

// The floor of the curl texture: twelve noise evaluations per texel around
// the points of its grid, with nothing else.
void noiseFloor(benchmark::State& state)
{
    // The field is made once, outside the loop, so only the noise calls are timed.
    Ref<SimpleCurl3D> field(new SimpleCurl3D());
    // e is the offset of the samples: each point is sampled at plus and minus e along each axis,
    // and then the same six samples are taken with the coordinates rotated to (y, z, x).
    const float e = field->step();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int kz = 0; kz < 32; ++kz)
            for (int jy = 0; jy < 32; ++jy)
                for (int ix = 0; ix < 32; ++ix) {
                    // Maps indices 0 to 31 onto -1 to 0.9375 in steps of 1/16; ix = 31 gives 31 /
                    // 16 - 1 = 0.9375.
                    const float x = ix / 16.0f - 1.0f, y = jy / 16.0f - 1.0f, z = kz / 16.0f - 1.0f;
                    sum += field->noise(x, y + e, z) + field->noise(x, y - e, z) + field->noise(x, y, z + e) +
                           field->noise(x, y, z - e) + field->noise(x + e, y, z) + field->noise(x - e, y, z);
                    sum += field->noise(y + e, z, x) + field->noise(y - e, z, x) + field->noise(y, z + e, x) +
                           field->noise(y, z - e, x) + field->noise(y, z, x + e) + field->noise(y, z, x - e);
                }
        // Keeps sum live, so the compiler cannot drop the noise calls.
        benchmark::DoNotOptimize(sum);
    }
    // 32768 is 32 cubed grid points; times 12 evaluations gives 393216 per iteration, the figure
    // the summary quotes.
    state.SetItemsProcessed(state.iterations() * 32768 * 12);
}

// The seven ribbons as the main part makes them: a pentagon profile, sixteen
// keys per path, 64 rings per unit.
Ref<ShapeExtrude> treeRibbonShape()
{
    Ref<ShapeExtrude> shape(new ShapeExtrude());
    shape->segmentsPerUnit = 64;
    shape->setTextureScale(1.0f, 1.0f);
    shape->beginProfile();
    // n runs from 5 down to 0, giving six points; n = 5 and n = 0 give the same angle modulo 2π,
    // so the profile ends on its first point.
    for (int n = 5; n >= 0; --n) {
        const float a = n * 2.0f * PI / 5.0f;
        // (cos + sin, cos - sin) turns the point by 45 degrees and scales it by √2, so every point
        // lies at radius 0.05√2, about 0.0707; for n = 0 the point is (0.05, 0.05).
        const float p = (std::cos(a) + std::sin(a)) * 0.05f, q = (std::cos(a) - std::sin(a)) * 0.05f;
        // Dividing by l makes the normal the unit outward radius; for n = 0 that is about (0.707,
        // 0.707).
        const float l = std::sqrt(p * p + q * q);
        shape->addProfilePoint(p, q, p / l, q / l);
    }
    // Seven paths share the one profile; every path after the first opens with beginCopiedProfile,
    // not a new profile.
    for (int r = 0; r < 7; ++r) {
        if (r > 0)
            shape->beginCopiedProfile();
        // w holds a single key of value 1 at time 0, while x, y and z get 16 keys at times u from
        // 0 to 1.
        Ref<Envelope> x(new Envelope()), y(new Envelope()), z(new Envelope()), w(new Envelope());
        w->addKey(EnvelopeKey(1.0f, 0.0f));
        for (int k = 0; k < 16; ++k) {
            // k / 15 takes each ribbon through one full turn over its 16 keys; the r * 2π / 7 term
            // spaces the seven ribbons evenly around the centre.
            const float a = k * 2.0f * PI / 15.0f + r * 2.0f * PI / 7.0f;
            // The spread d grows from 0.01 to 0.80 as the height h falls from 3.5 to 0.2; at u =
            // 0.5, d = 0.405 and h = 1.85.
            const float u = k / 15.0f, d = u * 0.79f + 0.01f, h = (1.0f - u) * 3.3f + 0.2f;
            // The factor d - 0.025 is negative near the start; at u = 0 it is -0.015, which puts
            // the first key on the opposite side of the centre.
            x->addKey(EnvelopeKey((d - 0.025f) * (std::cos(a) + std::sin(a)), u));
            y->addKey(EnvelopeKey(h, u));
            z->addKey(EnvelopeKey((d - 0.025f) * (std::cos(a) - std::sin(a)), u));
        }
        shape->addFunctor(std::make_unique<EnvelopeShapeFunctor>(x, y, z, Ref<Envelope>(), Ref<Envelope>(),
                                                                 Ref<Envelope>(), w, 0.1f),
                          0.0f, 1.0f);
    }
    // The shape comes back unbuilt, so the caller times build() on its own.
    return shape;
}

void treeRibbons(benchmark::State& state)
{
    if (!needsContext(state))
        return;
    for (auto _ : state) {
        Ref<ShapeExtrude> shape = treeRibbonShape();
        // The build and the glFinish after it are timed together, in the same way as the textures.
        Ref<Mesh> mesh = shape->build();
        glFinish();
        if (!mesh)
            state.SkipWithError("the ribbons were not built");
    }
}

// The floor of the ribbons: the envelope evaluations their rings need (four
// envelopes at 65 points of each of seven paths) and static buffers of the
// same sizes filled from memory.
void ribbonFloor(benchmark::State& state)
{
    if (!needsContext(state))
        return;
    // 28 envelopes, four for each of the seven paths, each with 16 keys at times k / 15; the
    // values sin(k + r) differ from one envelope to the next.
    std::vector<Ref<Envelope>> envelopes;
    for (int r = 0; r < 7 * 4; ++r) {
        Ref<Envelope> envelope(new Envelope());
        for (int k = 0; k < 16; ++k)
            envelope->addKey(EnvelopeKey(std::sin(static_cast<float>(k + r)), k / 15.0f));
        envelopes.push_back(envelope);
    }
    // The buffers are 89152 bytes of vertices (filled with 1) and 32256 bytes of indices (filled
    // with 0); they are built once, outside the timing.
    const std::vector<uint8_t> vertexBytes(size_t(7) * 398 * 32, 1), indexBytes(size_t(7) * 2304 * 2, 0);
    for (auto _ : state) {
        float sum = 0.0f;
        // 65 evaluations per envelope, rings 0 to 64 inclusive, so 28 × 65 = 1820 per iteration.
        for (const Ref<Envelope>& envelope : envelopes)
            for (int ring = 0; ring <= 64; ++ring)
                sum += envelope->evaluate(ring / 64.0f);
        benchmark::DoNotOptimize(sum);
        // New buffers are created in every iteration, so buffer creation is timed along with the
        // upload, as it is inside build().
        Ref<VertexBuffer> vertices(new VertexBuffer());
        vertices->create();
        vertices->bind();
        vertices->bufferData(3, static_cast<GLsizeiptr>(vertexBytes.size()), vertexBytes.data());
        vertices->unbind();
        Ref<IndexBuffer> indices(new IndexBuffer(2));
        indices->create();
        indices->bind();
        indices->bufferData(3, static_cast<GLsizeiptr>(indexBytes.size()), indexBytes.data());
        indices->unbind();
        glFinish();
    }
}

// Keeps each run's time so the figures can be set against each other.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps each iteration run's times under the benchmark name cut at the first '/'; a name with
    // no '/' is kept whole. Aggregate runs, runs with errors and runs with no iterations are
    // skipped. A later run with the same name overwrites an earlier one, and the console output
    // then goes ahead as usual.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                const std::string name = run.benchmark_name();
                // Every benchmark here reports in milliseconds.
                real[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
                cpu[name.substr(0, name.find('/'))] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // Real time, then the same figures in the main thread's CPU time, which a
    // busy machine disturbs less (the driver's own threads are not in it).
    void printSummary()
    {
        std::printf("\nreal time:");
        printSummary(real);
        std::printf("\nCPU time of the calling thread:");
        printSummary(cpu);
    }

private:
    // at() gives 0 for a benchmark that did not report, for example one that was skipped without a
    // context; count() is checked before operator[] so no entry is added. The noise ratios print
    // only when noiseFloor is above 0, and the ribbon ratio prints 0 when ribbonFloor is missing.
    void printSummary(std::map<std::string, double>& times)
    {
        auto at = [&](const char* name) { return times.count(name) ? times[name] : 0.0; };
        const char* textures[] = {"gradient", "randomNormals", "curlVelocity2D", "curlVelocity3D"};
        double sum = 0.0;
        std::printf("\nonCreateContent, per texture (made and uploaded):\n");
        for (const char* texture : textures) {
            std::printf("  %-16s %8.2f ms\n", texture, at(texture));
            sum += at(texture);
        }
        // Sets the four separate textures against createContent, which makes all of them in one
        // go.
        std::printf("  %-16s %8.2f ms (all four as the application makes them; sum of the above %.2f ms)\n",
                    "createContent", at("createContent"), sum);
        if (at("noiseFloor") > 0.0)
            std::printf("  curl texture against its 393216 bare noise evaluations (%.2f ms): ratio %.2f;"
                        " all textures: ratio %.2f\n",
                        at("noiseFloor"), at("curlVelocity3D") / at("noiseFloor"),
                        at("createContent") / at("noiseFloor"));
        std::printf("seven tree ribbons %8.2f ms; their envelope evaluations and a bare upload of the same bytes"
                    " %.2f ms, ratio %.2f\n",
                    at("treeRibbons"), at("ribbonFloor"),
                    at("ribbonFloor") > 0.0 ? at("treeRibbons") / at("ribbonFloor") : 0.0);
        // The start-up total is createContent plus treeRibbons.
        std::printf("start-up generation in all: %.2f ms (goal: under 50 ms)\n",
                    at("createContent") + at("treeRibbons"));
    }

    // One map per clock, keyed by the benchmark's base name.
    std::map<std::string, double> real;
    std::map<std::string, double> cpu;
};
}

// Each benchmark reports in milliseconds and sets its iteration count by wall-clock time, which
// also counts GL work done off the calling thread; each runs for at least one second.
BENCHMARK(gradient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(randomNormals)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(curlVelocity2D)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(curlVelocity3D)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(createContent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(noiseFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(treeRibbons)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ribbonFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// The custom reporter is passed in, so the summary can be printed after every run, from the
// figures ReportRuns kept.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}

// Mesh file loading against the bare reading of the same bytes, plain and
// gzip-compressed, on a generated mesh of one million vertices; GPU upload on its own.
#include "core/GzipStream.h"
#include "rend/MeshFile.h"
#include "rend/MeshWriter.h"
#include "rend/RAWMeshLoader.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <zlib.h>

namespace {
// A 1000 x 1000 grid with every attribute: 52 MB of vertices, 24 MB of indices.
constexpr uint32_t GRID = 1000;

// Builds the two benchmark meshes once in a temporary folder. The same grid is written to a plain
// path and a compressed path. bytes is the size of the plain file, and every reading benchmark
// reports its throughput against that size, the compressed ones included, so the rows compare like
// for like.
struct Files {
    TempDir folder;
    std::string plain;
    std::string compressed;
    size_t bytes = 0;

    Files()
    {
        MeshWriter writer;
        writer.attributeMask = 0x1F;
        writer.vertexCount = GRID * GRID;
        writer.positions.reserve(size_t(GRID) * GRID * 3);
        for (uint32_t y = 0; y < GRID; ++y)
            for (uint32_t x = 0; x < GRID; ++x) {
                // u and v run from 0 to 1 because of the division by GRID - 1: x = 0 gives 0 and x
                // = 999 gives exactly 1, so positions span 0..10 in x and z.
                float u = static_cast<float>(x) / (GRID - 1), v = static_cast<float>(y) / (GRID - 1);
                // A small ripple of amplitude 0.1 keeps heights varied so the compressed file
                // holds data that is not all repeats.
                float height = 0.1f * std::sin(u * 20.0f) * std::cos(v * 17.0f);
                writer.positions.insert(writer.positions.end(), {u * 10, height, v * 10});
                writer.normals.insert(writer.normals.end(), {0, 1, 0});
                writer.tangents.insert(writer.tangents.end(), {1, 0, 0, 1});
                writer.texCoords.insert(writer.texCoords.end(), {u, v});
                // uint8_t(x) wraps past 255, e.g. x = 300 gives 44; alpha is always 255.
                writer.colors.insert(writer.colors.end(),
                                     {uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(255)});
            }
        writer.indexSize = 4;
        // Each of the 999 x 999 quads gives two triangles, 999 * 999 * 6 = 5,988,006 indices.
        writer.indices.reserve(size_t(GRID - 1) * (GRID - 1) * 6);
        for (uint32_t y = 0; y + 1 < GRID; ++y)
            for (uint32_t x = 0; x + 1 < GRID; ++x) {
                // a is the quad's top-left vertex, b its right neighbour, c the one a row below, d
                // the diagonal; at x = 0, y = 0 that is 0, 1, 1000, 1001, giving triangles (0,
                // 1000, 1) and (1, 1000, 1001).
                uint32_t a = y * GRID + x, b = a + 1, c = a + GRID, d = c + 1;
                writer.indices.insert(writer.indices.end(), {a, c, b, b, c, d});
            }
        // 5,988,006 fits in uint32_t, so the narrowing cast loses nothing.
        uint32_t count = static_cast<uint32_t>(writer.indices.size());
        // A single IndexBin built from the whole index count and the last vertex index, 999,999.
        writer.bins = {IndexBin{0, count - 1, count, 0, GRID * GRID - 1, 4}};
        plain = (folder / "grid.rmsh").string();
        compressed = (folder / "grid.rmzh").string();
        // Only the extension differs between the two calls, so it alone decides which of the two
        // forms is written. A failure is only reported and construction carries on.
        if (!writer.writeFile(plain) || !writer.writeFile(compressed))
            std::fprintf(stderr, "writing the benchmark meshes failed: %s\n", writer.error.c_str());
        bytes = std::filesystem::file_size(plain);
        std::printf("mesh: %u vertices, %u indices, %.1f MB plain, %.1f MB compressed\n", writer.vertexCount, count,
                    bytes / 1e6, std::filesystem::file_size(compressed) / 1e6);
    }
};

// A function-local static, so the meshes are generated on the first call only; main calls it
// before any benchmark runs, keeping generation and its printout out of the timed loops.
Files& files()
{
    static Files generated;
    return generated;
}

// Baseline for loaderReadPlain: each iteration allocates, opens, reads the whole plain file and
// closes it. make_unique_for_overwrite leaves the block uninitialised, so no zero-fill is timed.
// DoNotOptimize keeps the read from being discarded.
void bareFread(benchmark::State& state)
{
    const Files& f = files();
    for (auto _ : state) {
        auto block = std::make_unique_for_overwrite<uint8_t[]>(f.bytes);
        FILE* file = std::fopen(f.plain.c_str(), "rb");
        size_t got = std::fread(block.get(), 1, f.bytes, file);
        std::fclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(block.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void bareGzread(benchmark::State& state)
{
    const Files& f = files();
    for (auto _ : state) {
        auto block = std::make_unique_for_overwrite<uint8_t[]>(f.bytes);
        gzFile file = gzopen(f.compressed.c_str(), "rb");
        int got = gzread(file, block.get(), static_cast<unsigned>(f.bytes));
        gzclose(file);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(block.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// Everything loadMesh does before the GPU upload: open, read and check the chunks.
void loaderRead(benchmark::State& state, bool compressed)
{
    const Files& f = files();
    const std::string& name = compressed ? f.compressed : f.plain;
    for (auto _ : state) {
        // openStream chooses the stream for the name. A null result counts as a refusal through
        // the short-circuit below.
        std::unique_ptr<std::istream> stream = RAWMeshLoader::openStream(name);
        MeshFile file;
        bool read = stream && file.read(*stream);
        // The run is then reported as an error, and RatioReporter leaves errored runs out of its
        // table.
        if (!read)
            state.SkipWithError("the loader refused the mesh");
        benchmark::DoNotOptimize(file.vertexData.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void loaderReadPlain(benchmark::State& state) { loaderRead(state, false); }
void loaderReadCompressed(benchmark::State& state) { loaderRead(state, true); }

// Reports no byte count, so only its time appears and it takes no part in the ratios.
void softwareMesh(benchmark::State& state)
{
    const Files& f = files();
    RAWMeshLoader loader;
    for (auto _ : state) {
        Ref<SoftwareMesh> mesh = loader.loadSoftwareMesh(f.plain);
        if (!mesh)
            state.SkipWithError("the loader refused the mesh");
    }
}

// Made on the first call and kept for the whole process. When the context is ready, a vertex array
// object is bound once, because a core-profile context needs one bound for attribute setup.
GLTestContext* glContext()
{
    static GLTestContext* context = [] {
        auto* made = new GLTestContext();
        if (made->ready()) {
            GLuint vao = 0;
            glGenVertexArrays(1, &vao);
            glBindVertexArray(vao);
        }
        return made;
    }();
    return context;
}

// Only the upload: buffers created and filled from blocks already in memory.
void gpuUpload(benchmark::State& state)
{
    if (!glContext()->ready()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    // The file is read once before the loop, so each iteration times only createMesh.
    std::unique_ptr<std::istream> stream = RAWMeshLoader::openStream(files().plain);
    MeshFile file;
    file.read(*stream);
    for (auto _ : state) {
        Ref<Mesh> mesh = RAWMeshLoader::createMesh(file);
        // glFinish waits until the GPU has taken the data, so the upload's time lands in this
        // iteration.
        glFinish();
        benchmark::DoNotOptimize(mesh.get());
    }
}

void loadMeshWithUpload(benchmark::State& state)
{
    if (!glContext()->ready()) {
        state.SkipWithError("no GL context (run under a display)");
        return;
    }
    RAWMeshLoader loader;
    for (auto _ : state) {
        Ref<Mesh> mesh = loader.loadMesh(files().plain);
        glFinish();
        if (!mesh)
            state.SkipWithError("the loader refused the mesh");
    }
}

// Keeps each run's time so the loader can be set against the bare read.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records only plain iteration runs that completed without error, so aggregate rows such as
    // means are left out. It then passes every run on for the usual console output.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                // Every benchmark here reports in milliseconds.
                record(run.benchmark_name(), run.GetAdjustedRealTime(), run.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }

    // Called once after all runs. A line is printed only when both of its names were recorded, so
    // a benchmark filtered out on the command line drops its line. Example: loader 65 ms against
    // bare 50 ms gives ratio 1.300, within the goal.
    void printRatios()
    {
        auto line = [&](const char* what, const char* loader, const char* bare) {
            if (!real.count(loader) || !real.count(bare))
                return;
            std::printf("%-11s loader %8.2f ms   bare %8.2f ms   ratio %.3f (CPU time: %.2f / %.2f ms, %.3f)\n", what,
                        real[loader], real[bare], real[loader] / real[bare], cpu[loader], cpu[bare],
                        cpu[loader] / cpu[bare]);
        };
        std::printf("\nloader time against the bare read of the same bytes (goal: ratio <= 1.3)\n");
        line("plain", "loaderReadPlain", "bareFread");
        line("compressed", "loaderReadCompressed", "bareGzread");
        if (real.count("gpuUpload"))
            std::printf("GPU upload %8.2f ms, not part of the loader times above\n", real["gpuUpload"]);
    }

private:
    // A later run with the same base name overwrites the earlier figures.
    void record(std::string name, double realTime, double cpuTime)
    {
        // "name/min_time:2.000/real_time" -> "name"
        name = name.substr(0, name.find('/'));
        real[name] = realTime;
        cpu[name] = cpuTime;
    }

    // Milliseconds per iteration, keyed by base benchmark name.
    std::map<std::string, double> real;
    std::map<std::string, double> cpu;
};
}

// Registration order is run order, so each bare read runs just before its loader counterpart.
// MinTime is in seconds, and UseRealTime lets wall time decide the iteration count.
BENCHMARK(bareFread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(loaderReadPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(bareGzread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(loaderReadCompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(softwareMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(gpuUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(loadMeshWithUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Generates the meshes before timing starts so the first benchmark does not pay for them.
    files();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

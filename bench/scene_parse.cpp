// LightWave scene parse speed (bytes per second) for a large generated scene,
// plain and gzip-compressed.
#include "content/LightwaveSceneLoader.h"

#include "TestLog.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>

namespace {
// 1500 items (objects, nulls, lights, cameras) with nine 12-key channels each.
std::string largeScene()
{
    // A header, then 1500 items whose kind cycles with item % 4: 0 object layer, 1 null, 2 light,
    // 3 camera. Every item gets the same motion block.
    std::ostringstream text;
    text << "LWSC\n5\n\nFirstFrame 1\nLastFrame 3000\nFramesPerSecond 30\n\n";
    for (int item = 0; item < 1500; ++item) {
        switch (item % 4) {
        case 0:
            // The id is written in hex, then std::dec switches back so the name suffix stays
            // decimal; item 4 gives "10000004 Objects/Set/piece4.lwo".
            text << "LoadObjectLayer 1 " << std::hex << (0x10000000 + item) << std::dec << " Objects/Set/piece" << item
                 << ".lwo\nShowObject 6 2\n";
            break;
        case 1:
            text << "AddNullObject " << std::hex << (0x10000000 + item) << std::dec << " Null" << item << "\n";
            break;
        case 2:
            text << "AddLight " << std::hex << (0x20000000 + item) << std::dec << "\nLightName Light" << item
                 << "\nLightColor 1 0.9 0.8\nLightIntensity 0.75\nLightType 2\nLightRange 25\n"
                    "LightConeAngle 30\nLightEdgeAngle 5\n";
            break;
        default:
            text << "AddCamera " << std::hex << (0x30000000 + item) << std::dec << "\nCameraName Camera" << item << "\n";
        }
        text << "ObjectMotion\nNumChannels 9\n";
        for (int channel = 0; channel < 9; ++channel) {
            text << "Channel " << channel << "\n{ Envelope\n  12\n";
            for (int key = 0; key < 12; ++key)
                text << "  Key " << (0.125 * key * (channel + 1)) << " " << (key * 2.5) << " 0 0.1 -0.2 0 0 0 0 0\n";
            text << "  Behaviors 1 1\n}\n";
        }
        text << "PivotPosition 0 0.5 0\n";
        // Each item after the first is parented to the id 0x10000000 + item - 1, chaining all 1500
        // items.
        if (item > 0)
            text << "ParentItem " << std::hex << (0x10000000 + item - 1) << std::dec << "\n";
        text << "\n";
    }
    return text.str();
}

void parse(benchmark::State& state, bool compressed)
{
    // The scene is generated and written once before the loop, so only the loader's open is timed.
    TempDir dir;
    const std::string text = largeScene();
    const std::filesystem::path file = dir / (compressed ? "large.lws.gz" : "large.lws");
    if (compressed) {
        gzFile out = gzopen(file.c_str(), "wb");
        gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
        gzclose(out);
    } else {
        writeFile(file, text);
    }
    for (auto _ : state) {
        // A fresh loader each iteration, so nothing parsed earlier carries into the next run.
        Ref<LightwaveSceneLoader> loader(new LightwaveSceneLoader(160.0f));
        if (!loader->open(file.string()))
            state.SkipWithError("the generated scene did not load");
        benchmark::DoNotOptimize(loader->items().data());
    }
    // Throughput of scene text, compressed or not.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // Size of the uncompressed text in MB, the same for both benchmarks.
    state.counters["scene_MB"] = static_cast<double>(text.size()) / 1e6;
}

void plainScene(benchmark::State& state)
{
    parse(state, false);
}

void compressedScene(benchmark::State& state)
{
    parse(state, true);
}
}

BENCHMARK(plainScene)->Unit(benchmark::kMillisecond);
BENCHMARK(compressedScene)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

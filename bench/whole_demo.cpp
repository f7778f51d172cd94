// The whole demo as the program plays it: the main part built from the
// project's data in a hidden window, its frames drawn at music times spread
// evenly over the 312 beats (update, render, glFinish), at 1280 x 720 and
// 640 x 360. For each size it prints the frame time (mean, 95th percentile,
// worst) beside the floor of a bare frame (clears and the composite's
// present alone do not exist apart, so the floor is an empty frame: reset,
// clear, finish), the GL calls per frame by kind, and the engine's CPU time
// per frame with the driver taken out (every GL entry point the frame uses
// made a no-op), split into update and render. The passes' own times come
// from the program's offline mode: nocturne --benchmark.
//
//   build/release/bench/bench_whole_demo [frames-per-second-of-music] [WIDTHxHEIGHT ...]
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/SoundDevice.h"
#include "content/ContentLoader.h"
#include "content/Registry.h"
#include "core/Log.h"
#include "nocturne/GeneratedTextures.h"
#include "nocturne/Spireholm.h"
#include "rend/Device.h"
#include "timeline/PartHost.h"

#include "GLTestContext.h"
#include "NullDriver.h"
#include "TestLog.h"

#include <GL/glew.h>

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float DEMO_BEATS = 312.0f;
constexpr float BEATS_PER_SECOND = 160.0f / 60.0f;


namespace fs = std::filesystem;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Spread {
    double mean = 0, p95 = 0, worst = 0;
};

Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    for (double value : values)
        spread.mean += value;
    spread.mean /= double(values.size());
    spread.p95 = values[std::min(values.size() - 1, size_t(double(values.size()) * 0.95))];
    spread.worst = values.back();
    return spread;
}

struct Host : PartHost {
    int width = 0, height = 0;
    int clientWidth() const override { return width; }
    int clientHeight() const override { return height; }
};

// The project's data in a temporary folder (the song a short tone: the
// frames take their beats from the bench, not from the music), loaded into
// the registries at the size, with the generated textures.
bool loadContent(const fs::path& data, int width, int height, SoundDevice& sound)
{
    const fs::path source = fs::path(NOCTURNE_SOURCE_DIR_FOR_BENCH) / "data";
    fs::create_directories(data / "music");
    for (const char* entry : {"shaders", "textures", "models", "scenes", "hos_gradient.grad", "spireholm.dat"})
        fs::create_symlink(source / entry, data / entry);
    writeBytes((data / "music/song.wav").string(), encodeWave(synthesizeTone(440.0, 0.2, 44100), 2, 44100));
    TiXmlDocument document;
    if (!document.LoadFile((source / "demo.xml").string().c_str()))
        return false;
    document.FirstChildElement("demo")->FirstChildElement("song")->SetAttribute("file", "music/song.wav");
    if (!document.SaveFile((data / "demo.xml").string().c_str()) || !sound.initialise())
        return false;
    ContentLoader::Environment environment;
    environment.width = width;
    environment.height = height;
    environment.soundDevice = &sound;
    environment.dataFolder = (data / "").string();
    ContentLoader loader(environment);
    return loader.load((data / "demo.xml").string()) && GeneratedTextures::createAll((data / "").string());
}

void runSize(int width, int height, float framesPerSecond)
{
    GLTestContext gl(4, 2, width, height);
    TempDir folder;
    Ref<SoundDevice> sound(new SoundDevice());
    if (!gl.ready() || !loadContent(folder / "data", width, height, *sound)) {
        std::fprintf(stderr, "the demo's content did not load (see log.txt)\n");
        std::exit(1);
    }
    Host host;
    host.width = width;
    host.height = height;
    Ref<Device> device(new Device());
    Ref<Spireholm> part(new Spireholm(host, (folder / "data/").string()));
    if (!part->initiate()) {
        std::fprintf(stderr, "the main part did not initiate (see log.txt)\n");
        std::exit(1);
    }
    const float beatStep = BEATS_PER_SECOND / framesPerSecond;
    const float frameSeconds = 1.0f / framesPerSecond;
    std::vector<float> beats;
    for (float beat = 0.0f; beat < DEMO_BEATS; beat += beatStep)
        beats.push_back(beat);

    // One frame to warm up (programs are linked lazily by the driver).
    device->resetDevice();
    part->update(0.0f, frameSeconds);
    part->render(*device, 0.0f, frameSeconds);
    glFinish();

    std::vector<double> frames, bare;
    GLCallCounts calls;
    for (float beat : beats) {
        device->resetDevice();
        glFinish();
        double start = now();
        part->update(beat, frameSeconds);
        part->render(*device, beat, frameSeconds);
        glFinish();
        frames.push_back(now() - start);
        device->resetDevice();
        const GLCallCounts& frame = device->callCounter().previousFrame();
        calls.state += frame.state;
        calls.binds += frame.binds;
        calls.draws += frame.draws;
        calls.clears += frame.clears;
        calls.uniforms += frame.uniforms;
        // The floor, in the same run: a frame that only clears the back buffer.
        start = now();
        const float black[4] = {0, 0, 0, 1};
        device->clearColorBuffer(0, black);
        glFinish();
        bare.push_back(now() - start);
    }

    // The engine alone: the same frames with the driver taken out.
    std::vector<double> updates, renders;
    std::set<std::string> uncovered;
    device->callCounter().setObserver([&](const GLCall& call) {
        if (!NullDriver::covers(call.function))
            uncovered.insert(call.function);
    });
    {
        NullDriver off;
        for (float beat : beats) {
            device->resetDevice();
            double start = threadSeconds();
            part->update(beat, frameSeconds);
            const double updated = threadSeconds();
            part->render(*device, beat, frameSeconds);
            renders.push_back(threadSeconds() - updated);
            updates.push_back(updated - start);
        }
        device->resetDevice();
    }
    device->callCounter().setObserver({});
    const uint64_t draws = device->callCounter().previousFrame().draws;
    part->terminate();

    const double n = double(beats.size());
    const Spread frame = spreadOf(frames), floor = spreadOf(bare);
    const Spread update = spreadOf(updates), render = spreadOf(renders);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::printf("%s: %zu frames, one every %.2f beats from 0 to %.0f\n", size.c_str(), beats.size(), beatStep,
                DEMO_BEATS);
    std::printf("  frame time: mean %.1f ms, 95%% %.1f ms, worst %.1f ms (%.1f frames a second); "
                "bare frame %.2f ms, %.0f x\n",
                frame.mean * 1e3, frame.p95 * 1e3, frame.worst * 1e3, 1.0 / frame.mean, floor.mean * 1e3,
                frame.mean / std::max(floor.mean, 1e-9));
    std::printf("  GL calls per frame: %.1f state, %.1f binds, %.1f draws, %.1f clears, %.1f uniforms\n",
                double(calls.state) / n, double(calls.binds) / n, double(calls.draws) / n, double(calls.clears) / n,
                double(calls.uniforms) / n);
    std::printf("  engine CPU per frame, driver taken out: update mean %.3f ms (95%% %.3f), "
                "render mean %.3f ms (95%% %.3f)\n",
                update.mean * 1e3, update.p95 * 1e3, render.mean * 1e3, render.p95 * 1e3);
    // The frames went all the way through: the same draws as with the driver.
    std::printf("  (driver taken out: %llu draws in the last frame)\n", (unsigned long long)draws);
    for (const std::string& function : uncovered)
        std::printf("  (not taken out of the driver: %s)\n", function.c_str());
    std::printf("  goal 30 frames a second: %.1f x too slow\n", frame.mean * 30.0);
    clearRegistries();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    float framesPerSecond = 2.0f;
    std::vector<std::pair<int, int>> sizes;
    for (int i = 1; i < argc; ++i) {
        int width = 0, height = 0;
        if (std::sscanf(argv[i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            sizes.emplace_back(width, height);
        else if (std::atof(argv[i]) > 0.0)
            framesPerSecond = float(std::atof(argv[i]));
    }
    if (sizes.empty())
        sizes = {{1280, 720}, {640, 360}};
    for (const auto& [width, height] : sizes)
        runSize(width, height, framesPerSecond);
    return 0;
}

// Frame time of a fill-heavy frame (full-screen passes of a night-sky
// shader at 1280x720, blended) rendered by the real application class, with
// the main thread pinned the old way (before the GL context exists, so every
// thread the driver starts inherits the one processor), the current way
// (after start-up) and not at all. Each way runs in a process of its own:
// the driver counts the processors it may use once per process. Prints the
// frame times, the driver's rasteriser threads and the ratio to the old way.
// FILL_FRAME_PNG=file.png writes the last frame measured the current way.
#include "app/ApplicationAdapter.h"
#include "app/Interaction.h"
#include "app/ThreadPinning.h"
#include "rend/Device.h"
#include "rend/ImageEncoder.h"
#include "rend/Program.h"
#include "rend/ScreenQuad.h"
#include "rend/Shader.h"
#include "rend/VertexArrayObject.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// A night sky with drifting aurora and falling snow, a star flaring over the
// horizon: a full-screen shader of some weight per pixel.
const char* const SKY_VERTEX = R"(#version 420 core
in vec2 POSITION;
out vec2 uv;
void main()
{
    uv = POSITION;
    gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0);
}
)";
// The uniforms beat, pulse and size are set by name in every pass of onFrame, so the names must
// match.
const char* const SKY_FRAGMENT = R"(#version 420 core
uniform float beat;
uniform float pulse;
uniform vec2 size;
in vec2 uv;
out vec4 fragment;

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float snow(vec2 p, float time, float scale)
{
    vec2 q = p * scale + vec2(sin(time * 0.3 + p.y * 2.0) * 0.3, time * 0.6);
    vec2 cell = floor(q);
    vec2 inside = fract(q) - 0.5;
    vec2 offset = vec2(hash(cell), hash(cell + 7.3)) - 0.5;
    float flake = length(inside - offset * 0.6);
    return smoothstep(0.06, 0.0, flake) * step(0.55, hash(cell + 3.1));
}

void main()
{
    float aspect = size.x / max(size.y, 1.0);
    vec2 p = vec2((uv.x - 0.5) * aspect, uv.y);
    float time = beat * 0.5;
    vec3 sky = mix(vec3(0.01, 0.02, 0.07), vec3(0.05, 0.08, 0.2), 1.0 - uv.y);
    for (int band = 0; band < 3; ++band) {
        float b = float(band);
        float wave = 0.62 + 0.08 * b + 0.05 * sin(p.x * (2.0 + b) + time * (0.4 + 0.2 * b));
        float glow = exp(-abs(uv.y - wave) * (18.0 - 3.0 * b));
        sky += glow * mix(vec3(0.1, 0.8, 0.5), vec3(0.4, 0.3, 0.9), b * 0.5) * (0.25 + 0.2 * pulse);
    }
    vec2 star = vec2(0.0, 0.78);
    float d = length(p - star);
    sky += vec3(1.0, 0.9, 0.6) * (0.004 / (d * d + 0.002)) * (0.4 + 0.8 * pulse);
    float ground = smoothstep(0.0, 0.005, 0.18 + 0.02 * sin(p.x * 3.0) - uv.y);
    sky = mix(sky, vec3(0.5, 0.55, 0.7) * (0.4 + 0.3 * uv.y), ground);
    float flakes = snow(p, time, 9.0) + 0.7 * snow(p + 3.7, time * 0.8, 16.0);
    sky += vec3(0.85, 0.9, 1.0) * flakes;
    fragment = vec4(sky, 1.0);
}
)";

// Used for the window, the backbuffer, the size uniform and the read-back alike.
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int PASSES = 4;
// Frames 0 to 5 are not timed. Each time taken is the gap since the previous onFrame call, swap
// included, so wanted = 30 gives 36 calls and 30 times.
constexpr int WARM_UP_FRAMES = 5;

enum class Pinning { BeforeContext, AfterStartUp, Never };

const char* describe(Pinning pinning)
{
    switch (pinning) {
    case Pinning::BeforeContext: return "pinned before the context (old)";
    case Pinning::AfterStartUp: return "pinned after start-up (now)";
    default: return "not pinned";
    }
}

// Counts this process's threads whose name starts with "llvmpipe-" (rfind at position 0 is a
// prefix test), reading /proc/self/task, so it works only on Linux; a driver whose threads are
// named otherwise gives 0.
int rasteriserThreads()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind("llvmpipe-", 0) == 0;
    }
    return count;
}

class FillFrame : public ApplicationAdapter {
public:
    // unpin is true only for the never-pinned way (see measure).
    FillFrame(int frameCount, bool unpin) : wanted(frameCount), unpinInFirstFrame(unpin) {}

    bool onSetup() override
    {
        applicationSettings.title = "fill frame";
        applicationSettings.width = WIDTH;
        applicationSettings.height = HEIGHT;
        applicationSettings.glVersion = 3;
        applicationSettings.alwaysOnTop = false;
        return true;
    }

    // Fails start-up if the program does not compile or the quad was not made; the vertex array
    // ties the quad to the program's inputs.
    bool onInitiate() override
    {
        device = Ref<Device>(new Device());
        Ref<Shader> vertex(new Shader("sky.vert", SKY_VERTEX, StageVertex));
        Ref<Shader> fragment(new Shader("sky.frag", SKY_FRAGMENT, StageFragment));
        program = Ref<Program>(new Program("sky"));
        program->setShader(StageVertex, vertex);
        program->setShader(StageFragment, fragment);
        quad = createScreenQuad();
        if (!program->compile() || !quad)
            return false;
        vertexArray = VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), quad.get());
        return vertexArray != nullptr;
    }

    // Releases everything in the reverse order of creation.
    void onTerminate() override
    {
        vertexArray.reset();
        quad.reset();
        program.reset();
        device.reset();
    }

    void onFrame() override
    {
        uint64_t now = SDL_GetPerformanceCounter();
        // On the first frame of the never-pinned way, the calling thread's affinity is widened to
        // every configured processor, so this way runs unpinned whatever pinning came before.
        if (frames == 0 && unpinInFirstFrame) {
            cpu_set_t every;
            CPU_ZERO(&every);
            // Stops at CPU_SETSIZE, so CPU_SET never writes past the end of the set.
            for (long cpu = 0, count = sysconf(_SC_NPROCESSORS_CONF); cpu < count && cpu < CPU_SETSIZE; ++cpu)
                CPU_SET(size_t(cpu), &every);
            sched_setaffinity(0, sizeof every, &every);
        }
        // Only frames after the warm-up frames are timed; the first time stored spans calls 5 to
        // 6.
        if (frames > WARM_UP_FRAMES)
            times.push_back(double(now - last) * 1000.0 / double(SDL_GetPerformanceFrequency()));
        last = now;

        device->resetDevice();
        device->setBackbuffer(WIDTH, HEIGHT);
        device->setProgram(program);
        device->setVertexArrayObject(vertexArray);
        for (int pass = 0; pass < PASSES; ++pass) {
            // The first pass covers the frame; the others blend over it
            // (the brighter of the two), reading what is there as they go.
            BlendState brighter;
            // Pass 0 writes straight through; later passes use max with factors of one, giving the
            // brighter of the new and the stored colour per channel.
            brighter.enabled = pass > 0;
            brighter.equation = BlendMax;
            brighter.srcRGB = brighter.srcAlpha = brighter.dstRGB = brighter.dstAlpha = BlendOne;
            device->setBlendState(brighter);
            // The 0.37 step per pass makes each pass draw a different image.
            program->setUniform1f("beat", float(frames) * 0.1f + float(pass) * 0.37f);
            program->setUniform1f("pulse", 0.25f);
            program->setUniform2f("size", float(WIDTH), float(HEIGHT));
            device->drawArrays(PrimitiveTriangleStrip, 0, 4);
        }
        device->setVertexArrayObject(Ref<VertexArrayObject>());
        // The last onFrame call saves the back buffer before the swap, while it still holds this
        // frame.
        if (frames == wanted + WARM_UP_FRAMES && picturePath)
            writePicture(picturePath);
        swapBuffers();
        // The call where frames reaches wanted + 5 is the last one.
        if (++frames == wanted + WARM_UP_FRAMES + 1) {
            // The driver's threads live as long as the context.
            rasterisers = rasteriserThreads();
            quit();
        }
    }

    // Public so that measure can read the times and the thread count after run() returns.
    std::vector<double> times;
    int rasterisers = 0;
    // Where to write the last frame as a PNG, to see what is measured.
    const char* picturePath = nullptr;

private:
    // The pixel memory is allocated with malloc and handed to Image::Pixels; an alignment of 1
    // packs the rows with no padding, 3840 bytes each.
    static void writePicture(const char* path)
    {
        Image image;
        image.width = WIDTH;
        image.height = HEIGHT;
        image.components = 3;
        image.pixels = Image::Pixels(static_cast<uint8_t*>(std::malloc(image.byteCount())));
        // GL's rows start at the bottom, as the image's do.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, image.pixels.get());
        ImageEncoder::savePNG(path, image);
    }

    int wanted;
    bool unpinInFirstFrame;
    int frames = 0;
    uint64_t last = 0;
    Ref<Device> device;
    Ref<Program> program;
    Ref<VertexBuffer> quad;
    Ref<VertexArrayObject> vertexArray;
};

// A plain block sent raw through the pipe; at most 1024 times, and main keeps frames at or below
// 1000.
struct Result {
    int rasterisers = 0;
    int count = 0;
    double times[1024];
};

// In a child process: renders the frames and writes the figures to the pipe.
[[noreturn]] void measure(Pinning pinning, int frames, int pipe)
{
    // For the old way, pinning happens before the application, and so the GL context, exists.
    ThreadPinning early;
    if (pinning == Pinning::BeforeContext)
        early.pin();
    Result result;
    {
        FillFrame application(frames, pinning == Pinning::Never);
        if (pinning == Pinning::AfterStartUp)
            application.picturePath = std::getenv("FILL_FRAME_PNG");
        if (application.run()) {
            // The count is capped at the size of the array.
            result.count = int(std::min(application.times.size(), std::size(result.times)));
            std::copy_n(application.times.begin(), result.count, result.times);
        }
        result.rasterisers = application.rasterisers;
    }
    // The whole struct is written in one call; the exit code is 0 only if all of it was written
    // and at least one time was stored. _exit does not flush stdio buffers.
    ssize_t written = write(pipe, &result, sizeof result);
    _exit(written == sizeof result && result.count > 0 ? 0 : 1);
}

// The child runs measure, which never returns; the parent reads the struct until it has all of it
// or hits end of file or an error, then reaps the child.
bool runOnce(Pinning pinning, int frames, Result& result)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    // Flushing first means the child does not start with a copy of unwritten output.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        measure(pinning, frames, ends[1]);
    }
    close(ends[1]);
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&result);
    // A read can return fewer bytes than asked for, so the loop repeats until the struct is
    // complete.
    for (ssize_t n; got < sizeof result && (n = read(ends[0], bytes + got, sizeof result - got)) > 0;)
        got += size_t(n);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A run counts only if the whole struct arrived and the child exited normally with status 0.
    return got == sizeof result && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes a copy, sorts it and picks the element at floor(size × fraction), capped at the last
// element; for 90 times, 0.5 picks index 45 and 0.9 picks index 81. runOnce succeeds only when at
// least one time was stored.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}
}

int main(int argc, char** argv)
{
    // Frames are kept between 5 and 1000; text that is not a number reads as 0, so it becomes 5.
    const int frames = argc > 1 ? std::clamp(std::atoi(argv[1]), 5, 1000) : 30;
    const int rounds = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 3;
    // Set before any fork, so every child inherits this working directory.
    std::filesystem::current_path(NOCTURNE_SOURCE_DIR_FOR_BENCH);
    setBatchMode(true);
    std::printf("fill-heavy frame: %d full-screen passes of the sky shader at %dx%d; %d rounds of %d frames each way, "
                "the ways taking turns; %ld processors\n",
                PASSES, WIDTH, HEIGHT, rounds, frames, sysconf(_SC_NPROCESSORS_ONLN));
    const Pinning ways[] = {Pinning::BeforeContext, Pinning::AfterStartUp, Pinning::Never};
    std::vector<double> times[3];
    int rasterisers[3] = {};
    // The three ways take turns within each round, so slow drift in the machine touches all three
    // alike.
    for (int round = 0; round < rounds; ++round) {
        for (int way = 0; way < 3; ++way) {
            Result result;
            if (!runOnce(ways[way], frames, result)) {
                std::fprintf(stderr, "%s: the frame did not run; see log.txt\n", describe(ways[way]));
                return 1;
            }
            // Times from all rounds are pooled per way; the thread count kept is the last round's.
            times[way].insert(times[way].end(), result.times, result.times + result.count);
            rasterisers[way] = result.rasterisers;
        }
    }
    std::printf("%-34s %11s %11s %11s %9s\n", "main thread", "median ms", "p90 ms", "rasterisers", "vs old");
    // The old way's median is the baseline; the ratio old / median is above 1 when a way is
    // faster.
    const double old = percentile(times[0], 0.5);
    for (int way = 0; way < 3; ++way) {
        double median = percentile(times[way], 0.5);
        std::printf("%-34s %11.1f %11.1f %11d %8.2fx\n", describe(ways[way]), median, percentile(times[way], 0.9),
                    rasterisers[way], old / median);
    }
    std::printf("vs old: the old way's median frame time over this way's (above 1 is faster)\n");
    return 0;
}

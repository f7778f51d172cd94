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
#include "TestLog.h"

#include <GL/glew.h>
#include <dlfcn.h>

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

// While set, the GL entry points the frame uses return at once: what is
// left of render's time is the engine's own.
bool nullDriver = false;

template <class Function>
Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The GL 1.x functions are exported by libGL itself, not reached through
// GLEW's pointers: these definitions stand in front of them and pass each
// call on unless the driver is taken out.
#define FORWARD(result, name, parameters, arguments)                                                  \
    extern "C" result name parameters                                                                   \
    {                                                                                                   \
        static const auto real = realFunction<result(*) parameters>(#name);                           \
        if (nullDriver)                                                                                 \
            return result();                                                                            \
        return real arguments;                                                                          \
    }
FORWARD(void, glEnable, (GLenum a), (a))
FORWARD(void, glDisable, (GLenum a), (a))
FORWARD(void, glBlendFunc, (GLenum a, GLenum b), (a, b))
FORWARD(void, glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))
FORWARD(void, glDepthFunc, (GLenum a), (a))
FORWARD(void, glDepthMask, (GLboolean a), (a))
FORWARD(void, glDepthRange, (GLclampd a, GLclampd b), (a, b))
FORWARD(void, glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
FORWARD(void, glStencilMask, (GLuint a), (a))
FORWARD(void, glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))
FORWARD(void, glFrontFace, (GLenum a), (a))
FORWARD(void, glCullFace, (GLenum a), (a))
FORWARD(void, glPointSize, (GLfloat a), (a))
FORWARD(void, glLineWidth, (GLfloat a), (a))
FORWARD(void, glPolygonOffset, (GLfloat a, GLfloat b), (a, b))
FORWARD(void, glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
FORWARD(void, glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
FORWARD(void, glDrawBuffer, (GLenum a), (a))
FORWARD(void, glReadBuffer, (GLenum a), (a))
FORWARD(void, glBindTexture, (GLenum a, GLuint b), (a, b))
FORWARD(void, glDrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))
FORWARD(void, glClear, (GLbitfield a), (a))
FORWARD(GLenum, glGetError, (void), ())
#undef FORWARD

namespace {

// GLEW's pointers for the rest, swapped for no-ops and back.
class NullDriver {
public:
    NullDriver()
    {
        saved = Pointers::current();
        __glewBindBuffer = [](GLenum, GLuint) {};
        __glewBufferData = [](GLenum, GLsizeiptr, const void*, GLenum) {};
        __glewMapBuffer = [](GLenum, GLenum) -> void* { return scratch(); };
        __glewUnmapBuffer = [](GLenum) -> GLboolean { return GL_TRUE; };
        __glewUseProgram = [](GLuint) {};
        __glewBindSampler = [](GLuint, GLuint) {};
        __glewBindVertexArray = [](GLuint) {};
        __glewBindFramebuffer = [](GLenum, GLuint) {};
        __glewDrawBuffers = [](GLsizei, const GLenum*) {};
        __glewActiveTexture = [](GLenum) {};
        __glewVertexAttribPointer = [](GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {};
        __glewEnableVertexAttribArray = [](GLuint) {};
        __glewDisableVertexAttribArray = [](GLuint) {};
        __glewUniform1f = [](GLint, GLfloat) {};
        __glewUniform1fv = [](GLint, GLsizei, const GLfloat*) {};
        __glewUniform2f = [](GLint, GLfloat, GLfloat) {};
        __glewUniform3f = [](GLint, GLfloat, GLfloat, GLfloat) {};
        __glewUniform3fv = [](GLint, GLsizei, const GLfloat*) {};
        __glewUniform4fv = [](GLint, GLsizei, const GLfloat*) {};
        __glewUniformMatrix3fv = [](GLint, GLsizei, GLboolean, const GLfloat*) {};
        __glewUniformMatrix4fv = [](GLint, GLsizei, GLboolean, const GLfloat*) {};
        __glewEnablei = [](GLenum, GLuint) {};
        __glewDisablei = [](GLenum, GLuint) {};
        __glewDrawRangeElements = [](GLenum, GLuint, GLuint, GLsizei, GLenum, const void*) {};
        __glewDrawElementsInstanced = [](GLenum, GLsizei, GLenum, const void*, GLsizei) {};
        __glewClearBufferfv = [](GLenum, GLint, const GLfloat*) {};
        __glewClearBufferfi = [](GLenum, GLint, GLfloat, GLint) {};
        __glewClampColor = [](GLenum, GLenum) {};
        __glewBlendFuncSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
        __glewBlendEquation = [](GLenum) {};
        nullDriver = true;
    }
    ~NullDriver()
    {
        nullDriver = false;
        saved.restore();
    }
    NullDriver(const NullDriver&) = delete;
    NullDriver& operator=(const NullDriver&) = delete;

    // What the device may call with the driver out: anything else it
    // records would have reached the driver and is reported.
    static bool covers(const std::string& function)
    {
        static const std::set<std::string> known = {
            "glEnable", "glDisable", "glEnablei", "glDisablei", "glBlendFunc", "glBlendFuncSeparate",
            "glBlendEquation", "glColorMask", "glDepthFunc", "glDepthMask", "glDepthRange", "glStencilOp",
            "glStencilMask", "glStencilFunc", "glFrontFace", "glCullFace", "glPointSize", "glLineWidth",
            "glClampColor", "glPolygonOffset", "glViewport", "glScissor", "glDrawBuffer", "glReadBuffer",
            "glBindBuffer", "glVertexAttribPointer", "glEnableVertexAttribArray", "glDisableVertexAttribArray",
            "glActiveTexture", "glBindTexture", "glClearBufferfv", "glClearBufferfi", "glDrawArrays",
            "glDrawRangeElements", "glDrawElementsInstanced", "Program::bind", "Program::unbind",
            "Program::setUniformMatrix4fv", "Program::setUniformMatrix3fv", "Framebuffer::bind",
            "Framebuffer::unbind", "VertexArrayObject::bind", "VertexArrayObject::unbind", "glClear",
            "glUniform1f", "glUniform1fv", "glUniform2f", "glUniform3f", "glUniform3fv", "glUniform4fv"};
        return known.count(function) != 0;
    }

private:
    static void* scratch()
    {
        static std::vector<unsigned char> block(1 << 20);
        return block.data();
    }

    struct Pointers {
        PFNGLBINDBUFFERPROC bindBuffer;
        PFNGLBUFFERDATAPROC bufferData;
        PFNGLMAPBUFFERPROC mapBuffer;
        PFNGLUNMAPBUFFERPROC unmapBuffer;
        PFNGLUSEPROGRAMPROC useProgram;
        PFNGLBINDSAMPLERPROC bindSampler;
        PFNGLBINDVERTEXARRAYPROC bindVertexArray;
        PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
        PFNGLDRAWBUFFERSPROC drawBuffers;
        PFNGLACTIVETEXTUREPROC activeTexture;
        PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer;
        PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray;
        PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray;
        PFNGLUNIFORM1FPROC uniform1f;
        PFNGLUNIFORM1FVPROC uniform1fv;
        PFNGLUNIFORM2FPROC uniform2f;
        PFNGLUNIFORM3FPROC uniform3f;
        PFNGLUNIFORM3FVPROC uniform3fv;
        PFNGLUNIFORM4FVPROC uniform4fv;
        PFNGLUNIFORMMATRIX3FVPROC uniformMatrix3fv;
        PFNGLUNIFORMMATRIX4FVPROC uniformMatrix4fv;
        PFNGLENABLEIPROC enablei;
        PFNGLDISABLEIPROC disablei;
        PFNGLDRAWRANGEELEMENTSPROC drawRangeElements;
        PFNGLDRAWELEMENTSINSTANCEDPROC drawElementsInstanced;
        PFNGLCLEARBUFFERFVPROC clearBufferfv;
        PFNGLCLEARBUFFERFIPROC clearBufferfi;
        PFNGLCLAMPCOLORPROC clampColor;
        PFNGLBLENDFUNCSEPARATEPROC blendFuncSeparate;
        PFNGLBLENDEQUATIONPROC blendEquation;

        static Pointers current()
        {
            return {__glewBindBuffer, __glewBufferData, __glewMapBuffer, __glewUnmapBuffer, __glewUseProgram,
                    __glewBindSampler, __glewBindVertexArray, __glewBindFramebuffer, __glewDrawBuffers,
                    __glewActiveTexture, __glewVertexAttribPointer, __glewEnableVertexAttribArray,
                    __glewDisableVertexAttribArray, __glewUniform1f, __glewUniform1fv, __glewUniform2f,
                    __glewUniform3f, __glewUniform3fv, __glewUniform4fv, __glewUniformMatrix3fv, __glewUniformMatrix4fv,
                    __glewEnablei, __glewDisablei, __glewDrawRangeElements, __glewDrawElementsInstanced,
                    __glewClearBufferfv, __glewClearBufferfi, __glewClampColor, __glewBlendFuncSeparate,
                    __glewBlendEquation};
        }
        void restore() const
        {
            __glewBindBuffer = bindBuffer;
            __glewBufferData = bufferData;
            __glewMapBuffer = mapBuffer;
            __glewUnmapBuffer = unmapBuffer;
            __glewUseProgram = useProgram;
            __glewBindSampler = bindSampler;
            __glewBindVertexArray = bindVertexArray;
            __glewBindFramebuffer = bindFramebuffer;
            __glewDrawBuffers = drawBuffers;
            __glewActiveTexture = activeTexture;
            __glewVertexAttribPointer = vertexAttribPointer;
            __glewEnableVertexAttribArray = enableVertexAttribArray;
            __glewDisableVertexAttribArray = disableVertexAttribArray;
            __glewUniform1f = uniform1f;
            __glewUniform1fv = uniform1fv;
            __glewUniform2f = uniform2f;
            __glewUniform3f = uniform3f;
            __glewUniform3fv = uniform3fv;
            __glewUniform4fv = uniform4fv;
            __glewUniformMatrix3fv = uniformMatrix3fv;
            __glewUniformMatrix4fv = uniformMatrix4fv;
            __glewEnablei = enablei;
            __glewDisablei = disablei;
            __glewDrawRangeElements = drawRangeElements;
            __glewDrawElementsInstanced = drawElementsInstanced;
            __glewClearBufferfv = clearBufferfv;
            __glewClearBufferfi = clearBufferfi;
            __glewClampColor = clampColor;
            __glewBlendFuncSeparate = blendFuncSeparate;
            __glewBlendEquation = blendEquation;
        }
    };
    Pointers saved;
};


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

// Fuzz target: any bytes as the main part's whole settings stream (the post
// chain's chunks, the seven envelopes, the twister bands, the notes and
// their length). Reading never crashes; a stream that fails keeps every
// setting as it was; one that reads whole is written back to bytes that a
// fresh part reads to the same settings again.
#include "content/Registry.h"
#include "core/Log.h"
#include "nocturne/Spireholm.h"
#include "post/BlitEngine.h"
#include "rend/Device.h"
#include "rend/Texture2D.h"
#include "timeline/PartHost.h"

#include "GLTestContext.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The post chain's programs: each reads what the engines bind and set, so
// that the chain starts as it does in the demo.
const char* const PROGRAMS[] = {
    "post/ssao",          "post/blur",           "post/glow",          "post/radial_blur",
    "post/lightstreaks",  "post/motion_blur",    "post/blit",          "post/blit_ssao",
    "post/blit_glow",     "post/blit_glow_ssao", "post/blit_dof",      "post/blit_dof_ssao",
    "post/blit_dof_glow", "post/blit_dof_glow_ssao",
};
const char* const VERTEX = "#version 420 core\nin vec2 POSITION;\n"
                           "void main() { gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0); }\n";
const char* const FRAGMENT = "#version 420 core\nuniform sampler2D tex;\nout vec4 c;\n"
                             "void main() { c = texture(tex, vec2(0.5)); }\n";

struct Host : PartHost {
    int clientWidth() const override { return 8; }
    int clientHeight() const override { return 8; }
};

struct World {
    World()
    {
        if (!gl.ready())
            return;
        Log::destroy(); // the log stays closed: writes are dropped
        device = new Device();
        for (const char* name : {"ssao_buffer", "blur_temp_color", "blur_color", "dof_color"}) {
            Ref<Texture2D> texture(new Texture2D);
            texture->create(8, 8, FormatRGBAFP16);
            textureRegistry().add(name, Ref<Texture>(texture));
        }
        const std::pair<const char*, const char*> framebuffers[] = {
            {"ssao_buffer", "ssao_buffer"}, {"blur_temp", "blur_temp_color"}, {"blur", "blur_color"}, {"dof", "dof_color"}};
        for (const auto& [name, texture] : framebuffers) {
            Ref<Framebuffer> framebuffer(new Framebuffer);
            framebuffer->setAttachment(AttachColor0, Ref<Texture>(textureRegistry().find(texture)));
            framebuffer->create();
            framebufferRegistry().add(name, framebuffer);
        }
        for (const char* name : PROGRAMS) {
            Ref<Program> program(new Program(name));
            program->setShader(StageVertex, Ref<Shader>(new Shader("v", VERTEX, StageVertex)));
            program->setShader(StageFragment, Ref<Shader>(new Shader("f", FRAGMENT, StageFragment)));
            if (program->compile())
                programRegistry().add(name, program);
        }
    }

    // A part as its building leaves it before the settings: its post chain started.
    Ref<Spireholm> part()
    {
        Ref<Spireholm> made(new Spireholm(host));
        Ref<BlitEngine> chain(new BlitEngine());
        if (!chain->init("gradient", 8, 8))
            std::abort();
        made->postChain = chain;
        return made;
    }

    GLTestContext gl{4, 2, 8, 8};
    Ref<Device> device;
    Host host;
};

std::string written(Spireholm& part)
{
    std::ostringstream stream;
    if (!part.write(stream))
        std::abort();
    return stream.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (!world.device)
        return 0;
    Ref<Spireholm> part = world.part();
    const std::string before = written(*part);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    if (!part->read(stream)) {
        if (written(*part) != before)
            std::abort();
        return 0;
    }
    // Whatever was read, a frame's rules run on it.
    part->update(100.0f, 0.016f);
    const std::string bytes = written(*part);
    Ref<Spireholm> copy = world.part();
    std::istringstream again(bytes);
    if (!copy->read(again) || written(*copy) != bytes)
        std::abort();
    return 0;
}

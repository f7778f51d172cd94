// Fuzz target: any bytes as the post chain's settings (the "BLIT" chunk and
// the engines' chunks after it). Reading never crashes; a frame is drawn with
// whatever was read (huge or negative pass counts, NaNs, every switch); and
// settings that read back are written to bytes that read back the same.
#include "content/Registry.h"
#include "core/Log.h"
#include "post/BlitEngine.h"
#include "rend/Device.h"

#include "GLTestContext.h"
#include "PostChainStandIns.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Every program reads "tex" and "color_buffer" and takes the uniforms the
// engines set most, so that the frame reaches the driver with the settings.
const char* const FRAGMENT = "#version 420 core\n"
                             "uniform sampler2D tex; uniform sampler2D color_buffer;\n"
                             "uniform vec2 TexelSize; uniform vec4 color; uniform float B; uniform vec3 noiseParams;\n"
                             "uniform vec4 DOFParams; uniform float radius;\n"
                             "out vec4 c;\n"
                             "void main() { c = texture(tex, vec2(TexelSize.x)) + texture(color_buffer, vec2(0.5))\n"
                             "  + color * B + vec4(noiseParams, radius) + DOFParams; }\n";

struct Chain {
    Chain()
    {
        if (!gl.ready())
            return;
        Log::destroy(); // the log stays closed: writes are dropped
        device = new Device();
        addPostChainStandIns(FRAGMENT, {"light_accumulation"});
    }

    Ref<BlitEngine> start() const
    {
        Ref<BlitEngine> chain(new BlitEngine());
        if (!chain->init("gradient", 8, 8))
            std::abort();
        return chain;
    }

    GLTestContext gl{4, 2, 8, 8};
    Ref<Device> device;
};

std::string written(BlitEngine& chain)
{
    std::ostringstream stream;
    if (!chain.write(stream))
        std::abort();
    return stream.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Chain world;
    if (!world.device)
        return 0;
    Ref<BlitEngine> chain = world.start();
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    const bool complete = chain->read(stream);

    // Two frames, so that the film noise advances too.
    for (int frame = 0; frame < 2; ++frame) {
        world.device->resetDevice();
        chain->render(*world.device);
    }

    if (complete) {
        const std::string bytes = written(*chain);
        Ref<BlitEngine> copy = world.start();
        std::istringstream again(bytes);
        if (!copy->read(again) || written(*copy) != bytes || copy->variant() != chain->variant())
            std::abort();
    }
    return 0;
}

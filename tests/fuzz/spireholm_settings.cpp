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
#include "timeline/PartHost.h"

#include "GLTestContext.h"
#include "PostChainStandIns.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The post chain's programs all read one texture: enough for the chain to
// start as it does in the demo.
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
        addPostChainStandIns(FRAGMENT);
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

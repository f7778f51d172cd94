// Fuzzes the content description's reader: any bytes as "demo.xml" end in a
// log line and a result, never a crash. The files it may name (a song, two
// shaders, an image, a mesh) exist in a scratch data folder.
#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/SoundDevice.h"
#include "core/Log.h"
#include "content/ContentLoader.h"
#include "content/Registry.h"
#include "rend/ImageEncoder.h"
#include "rend/MeshWriter.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {
// Built once on the first input and kept for the whole run, since folder, data and gl are members
// that exist before the body writes into them.
struct Scratch {
    Scratch()
    {
        // The dummy driver must be set before soundDevice->initialise(), so sound opens without
        // audio hardware.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        namespace fs = std::filesystem;
        for (const char* sub : {"music", "shaders/fuzz", "textures", "models"})
            fs::create_directories(data / sub);
        writeBytes((data / "music/song.wav").string(), encodeWave(synthesizeTone(440.0, 0.5, 44100), 2, 44100));
        writeFile(data / "shaders/fuzz/p.vert", "#version 420 core\nin vec3 POSITION;\nvoid main() { gl_Position = vec4(POSITION, 1.0); }\n");
        writeFile(data / "shaders/fuzz/p.frag",
                  "#version 420 core\nuniform sampler2D s;\nout vec4 c;\nvoid main() { c = texture(s, vec2(0.5)); }\n");
        ImageEncoder::PNGDescription png;
        png.width = png.height = 2;
        png.rows.assign(12, 100);
        writeFile(data / "textures/i.png", ImageEncoder::encodePNG(png));
        // Six more files, named c_c00 to c_c05, hold the same 2 x 2 image.
        for (int i = 0; i < 6; ++i)
            writeFile(data / ("textures/c_c0" + std::to_string(i) + ".png"), ImageEncoder::encodePNG(png));
        MeshWriter mesh;
        mesh.vertexCount = 3;
        mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh.indices = {0, 1, 2};
        mesh.writeFile((data / "models/m.rmsh").string());
        // The song and files above exist before any description is read, so a description naming
        // them reaches their loaders.
        soundDevice->initialise();
    }

    TempDir folder;
    std::filesystem::path data = folder / "data";
    GLTestContext gl;
    Ref<SoundDevice> soundDevice{new SoundDevice()};
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // If no GL context could be made, every input returns at once without being read.
    static Scratch scratch;
    if (!scratch.gl.ready())
        return 0;
    const auto description = scratch.folder / "demo.xml";
    writeFile(description, std::string(reinterpret_cast<const char*>(bytes), size));
    ContentLoader::Environment environment;
    environment.width = 64;
    environment.height = 32;
    environment.anisotropy = 4.0f;
    environment.maxAnisotropy = 16.0f;
    environment.soundDevice = scratch.soundDevice.get();
    // Appending an empty part gives the path a trailing separator, for example ".../data/".
    environment.dataFolder = (scratch.data / "").string();
    Log::destroy(); // the log stays closed: writes are dropped
    ContentLoader loader(environment);
    loader.load(description.string());
    // Each input's loaded content is dropped here, so the next input starts with empty registries.
    clearRegistries();
    return 0;
}

// The loading screen: one textured full-screen square.
#include "demo/LoadingScreen.h"

#include "content/Registry.h"
#include "core/Log.h"
#include "rend/Device.h"
#include "rend/JPEGLoader.h"
#include "rend/Program.h"
#include "rend/SamplerSetBuilder.h"
#include "rend/ScreenQuad.h"
#include "rend/ShaderLoader.h"
#include "rend/VertexArrayObject.h"

#include <filesystem>

namespace {
// The registry names of the picture and the program; the destructor removes entries by these
// names.
const char* const TEXTURE_NAME = "loading.jpg";
const char* const PROGRAM_NAME = "loading";
}

LoadingScreen::LoadingScreen() = default;

LoadingScreen::~LoadingScreen()
{
    textureRegistry().remove(TEXTURE_NAME);
    programRegistry().remove(PROGRAM_NAME);
}

bool LoadingScreen::initiate(const std::string& folder)
{
    // The square is drawn in render() as a four-vertex triangle strip; without it nothing else is
    // loaded.
    vertexBuffer = createScreenQuad();
    if (!vertexBuffer)
        return false;

    JPEGLoader jpegLoader;
    // The folder is joined as text, so it must end with a separator, as the default
    // "data/loading/" does.
    const std::string picturePath = folder + "loading.jpg";
    Ref<Texture> picture = jpegLoader.loadTexture(picturePath);
    if (!picture) {
        // The loader is silent about a missing file; the log names it.
        std::error_code error;
        // The error_code form does not throw; when the check itself fails, exists is false and the
        // log says there is no such file.
        bool exists = std::filesystem::exists(picturePath, error);
        Log::instance().printf("Unable to load the loading screen's picture %s: %s", picturePath.c_str(),
                               exists ? "not a JPEG image that can be read" : "no such file");
        return false;
    }
    picture->bind();
    TextureState state = picture->state();
    // Linear filtering scales the picture smoothly; clamping to the edge keeps the opposite border
    // from bleeding in at the sides.
    state.magFilter = state.minFilter = FilterLinear;
    state.wrapS = state.wrapT = WrapEdge;
    picture->setTextureState(state);
    picture->unbind();
    // Registered so the sampler builder's lookup below can find the picture by name.
    textureRegistry().add(TEXTURE_NAME, picture);

    ShaderLoader shaderLoader;
    shaderLoader.setIncludeDirectory(folder);
    Ref<Program> loading(new Program(PROGRAM_NAME));
    Ref<Shader> vertex = shaderLoader.load(folder + "loading.vs", StageVertex);
    Ref<Shader> fragment = shaderLoader.load(folder + "loading.fs", StageFragment);
    // A stage that did not load is left unset, and the check below turns it into the same single
    // log line.
    if (vertex)
        loading->setShader(StageVertex, vertex);
    if (fragment)
        loading->setShader(StageFragment, fragment);
    if (!vertex || !fragment || !loading->compile()) {
        Log::instance().printf("Unable to build the loading screen's program from %sloading.vs and %sloading.fs",
                               folder.c_str(), folder.c_str());
        // The picture is taken out again so a failed start leaves nothing registered; the program
        // was not yet added.
        textureRegistry().remove(TEXTURE_NAME);
        return false;
    }
    // The member is set only once the program has built.
    program = loading;
    programRegistry().add(PROGRAM_NAME, program);

    SamplerSetBuilder builder;
    builder.begin(program);
    // The lookup resolves the picture's name through the texture registry when the sampler set is
    // made.
    builder.addTexture(PROGRAM_NAME, TEXTURE_NAME, [](const std::string& name) {
        return Ref<Texture>(textureRegistry().find(name));
    });
    samplerSet = builder.samplerSet();
    // The start succeeds only when the square's vertex buffer can be tied to the program's inputs.
    vertexArray = VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), vertexBuffer.get());
    return vertexArray != nullptr;
}

// Needs a successful initiate(): it uses the program, sampler set and vertex array made there.
void LoadingScreen::render(Device& device, float opacity)
{
    device.setProgram(program);
    // Only red, green and blue take the opacity and alpha stays 1: opacity 0.5 gives (0.5, 0.5,
    // 0.5, 1).
    const float colour[4] = {opacity, opacity, opacity, 1.0f};
    program->setUniform4fv("color", colour);
    device.setSamplerSet(samplerSet);
    device.setVertexArrayObject(vertexArray);
    device.drawArrays(PrimitiveTriangleStrip, 0, 4);
    // The vertex array is unbound after the draw so the device no longer holds it for later
    // drawing.
    device.setVertexArrayObject(Ref<VertexArrayObject>());
}

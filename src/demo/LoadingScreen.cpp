// The loading screen: one textured full-screen square.
#include "demo/LoadingScreen.h"

#include "content/Registry.h"
#include "rend/Device.h"
#include "rend/JPEGLoader.h"
#include "rend/Program.h"
#include "rend/SamplerSetBuilder.h"
#include "rend/ScreenQuad.h"
#include "rend/ShaderLoader.h"
#include "rend/VertexArrayObject.h"

namespace {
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
    vertexBuffer = createScreenQuad();
    if (!vertexBuffer)
        return false;

    JPEGLoader jpegLoader;
    Ref<Texture> picture = jpegLoader.loadTexture(folder + "loading.jpg");
    if (!picture)
        return false;
    picture->bind();
    TextureState state = picture->state();
    state.magFilter = state.minFilter = FilterLinear;
    state.wrapS = state.wrapT = WrapEdge;
    picture->setTextureState(state);
    picture->unbind();
    textureRegistry().add(TEXTURE_NAME, picture);

    ShaderLoader shaderLoader;
    shaderLoader.setIncludeDirectory(folder);
    Ref<Program> loading(new Program(PROGRAM_NAME));
    Ref<Shader> vertex = shaderLoader.load(folder + "loading.vs", StageVertex);
    Ref<Shader> fragment = shaderLoader.load(folder + "loading.fs", StageFragment);
    if (vertex)
        loading->setShader(StageVertex, vertex);
    if (fragment)
        loading->setShader(StageFragment, fragment);
    if (!vertex || !fragment || !loading->compile()) {
        textureRegistry().remove(TEXTURE_NAME);
        return false;
    }
    program = loading;
    programRegistry().add(PROGRAM_NAME, program);

    SamplerSetBuilder builder;
    builder.begin(program);
    builder.addTexture(PROGRAM_NAME, TEXTURE_NAME, [](const std::string& name) {
        return Ref<Texture>(textureRegistry().find(name));
    });
    samplerSet = builder.samplerSet();
    vertexArray = VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), vertexBuffer.get());
    return vertexArray != nullptr;
}

void LoadingScreen::render(Device& device, float opacity)
{
    device.setProgram(program);
    const float colour[4] = {opacity, opacity, opacity, 1.0f};
    program->setUniform4fv("color", colour);
    device.setSamplerSet(samplerSet);
    device.setVertexArrayObject(vertexArray);
    device.drawArrays(PrimitiveTriangleStrip, 0, 4);
    device.setVertexArrayObject(Ref<VertexArrayObject>());
}

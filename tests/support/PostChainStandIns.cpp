// The post chain's content at a few texels, registered as the loader would.
#include "PostChainStandIns.h"

#include "content/Registry.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/Shader.h"
#include "rend/Texture2D.h"

#include <utility>

namespace {

constexpr int SIZE = 8;

const char* const PROGRAMS[] = {
    "post/ssao",          "post/blur",           "post/glow",          "post/radial_blur",
    "post/lightstreaks",  "post/motion_blur",    "post/blit",          "post/blit_ssao",
    "post/blit_glow",     "post/blit_glow_ssao", "post/blit_dof",      "post/blit_dof_ssao",
    "post/blit_dof_glow", "post/blit_dof_glow_ssao",
};

// FP16 RGBA at SIZE x SIZE with no data uploaded, registered under the given name.
void addTexture(const char* name)
{
    Ref<Texture2D> texture(new Texture2D);
    texture->create(SIZE, SIZE, FormatRGBAFP16);
    textureRegistry().add(name, Ref<Texture>(texture));
}

} // namespace

const char* const STAND_IN_VERTEX = "#version 420 core\nin vec2 POSITION;\n"
                                    "void main() { gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0); }\n";

void addPostChainStandIns(const char* fragment, std::initializer_list<const char*> moreTextures)
{
    // Pairs of framebuffer name and texture name. "ssao_buffer" names both.
    const std::pair<const char*, const char*> framebuffers[] = {
        {"ssao_buffer", "ssao_buffer"}, {"blur_temp", "blur_temp_color"}, {"blur", "blur_color"}, {"dof", "dof_color"}};
    // The textures are registered first so that find() succeeds when each framebuffer is attached.
    for (const auto& [name, texture] : framebuffers)
        addTexture(texture);
    for (const char* name : moreTextures)
        addTexture(name);
    for (const auto& [name, texture] : framebuffers) {
        Ref<Framebuffer> framebuffer(new Framebuffer);
        framebuffer->setAttachment(AttachColor0, Ref<Texture>(textureRegistry().find(texture)));
        framebuffer->create();
        framebufferRegistry().add(name, framebuffer);
    }
    // Every program pairs STAND_IN_VERTEX with the one given fragment source. A program that fails
    // to compile is not registered.
    for (const char* name : PROGRAMS) {
        Ref<Program> program(new Program(name));
        program->setShader(StageVertex, Ref<Shader>(new Shader("v", STAND_IN_VERTEX, StageVertex)));
        program->setShader(StageFragment, Ref<Shader>(new Shader("f", fragment, StageFragment)));
        if (program->compile())
            programRegistry().add(name, program);
    }
}

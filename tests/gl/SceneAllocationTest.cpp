// A frame of a scene of a hundred drawables, from the device's reset to the
// last draw, asks the heap for nothing: this program counts every operator
// new of the test's own thread.
#include "rend/ScreenQuad.h"
#include "rend/Texture2D.h"
#include "rend/VertexArrayObject.h"
#include "scene/Group.h"
#include "scene/MaterialBuilder.h"
#include "scene/Scene.h"
#include "scene/StateSet.h"
#include "scene/SubModel.h"
#include "scene/VAOModel.h"

#include "DeviceFixture.h"
#include "ProgramLinking.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <new>

namespace {
// Only the thread that renders is counted: the driver's own threads are not
// the engine's business.
thread_local bool counting = false;
thread_local long allocations = 0;

// The operators this program replaces hand every block on to the ones it
// would have used otherwise (the C++ library's, or the address sanitizer's),
// so that a block the driver's libraries allocate by their own binding and
// free through these, or the other way round, meets the same allocator.
template <class Function>
Function next(const char* symbol)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

using Allocate = void* (*)(std::size_t);
using Release = void (*)(void*);
using ReleaseSized = void (*)(void*, std::size_t);

void* counted(Allocate allocate, std::size_t size)
{
    if (counting)
        ++allocations;
    return allocate(size);
}
}

void* operator new(std::size_t size)
{
    static const Allocate allocate = next<Allocate>("_Znwm");
    return counted(allocate, size);
}

void* operator new[](std::size_t size)
{
    static const Allocate allocate = next<Allocate>("_Znam");
    return counted(allocate, size);
}

void operator delete(void* block) noexcept
{
    static const Release release = next<Release>("_ZdlPv");
    release(block);
}

void operator delete[](void* block) noexcept
{
    static const Release release = next<Release>("_ZdaPv");
    release(block);
}

void operator delete(void* block, std::size_t size) noexcept
{
    static const ReleaseSized release = next<ReleaseSized>("_ZdlPvm");
    release(block, size);
}

void operator delete[](void* block, std::size_t size) noexcept
{
    static const ReleaseSized release = next<ReleaseSized>("_ZdaPvm");
    release(block, size);
}

namespace {
// Asks for three of the standard matrices, a texture and a uniform value.
const char* const LIT_VERTEX = R"(#version 330 core
uniform mat4 ModelViewMatrix;
uniform mat4 ModelViewProjectionMatrix;
uniform mat3 NormalMatrix;
in vec2 POSITION;
out vec3 shade;
void main()
{
    shade = NormalMatrix * vec3(0.0, 0.0, 1.0) * ModelViewMatrix[3][3];
    gl_Position = ModelViewProjectionMatrix * vec4(POSITION * 0.1, 0.0, 1.0);
}
)";

const char* const LIT_FRAGMENT = R"(#version 330 core
uniform sampler2D tint;
uniform float strength;
in vec3 shade;
out vec4 colour;
void main() { colour = texture(tint, vec2(0.5)) * strength * abs(shade.z); }
)";

class SceneAllocationTest : public DeviceFixture {};
}

TEST_F(SceneAllocationTest, AFrameOfAHundredDrawablesAllocatesNothing)
{
    Ref<Program> lit = linkedProgram(LIT_VERTEX, LIT_FRAGMENT, "lit");
    ASSERT_EQ(lit->standardUniformMask(), (1u << UniformModelViewMatrix) | (1u << UniformModelViewProjectionMatrix) |
                                              (1u << UniformNormalMatrix));
    Ref<VertexBuffer> quad = createScreenQuad();
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    Ref<IndexBuffer> indexBuffer(new IndexBuffer(2));
    indexBuffer->create();
    indexBuffer->bind();
    indexBuffer->bufferData(3, sizeof(indices), indices);
    indexBuffer->unbind();
    Ref<VertexArrayObject> array =
        VertexArrayObjectBuilder::buildVertexArrayObject(lit.get(), quad.get(), indexBuffer.get());
    ASSERT_TRUE(array);
    Ref<Texture2D> tint(new Texture2D());
    ASSERT_TRUE(tint->create(1, 1, FormatRGBA8888));
    const uint8_t white[4] = {255, 255, 255, 255};
    tint->bind();
    tint->uploadData(white);
    tint->unbind();
    Ref<Texture2D> colour(new Texture2D());
    ASSERT_TRUE(colour->create(64, 64, FormatRGBA8888));
    Ref<Framebuffer> target(new Framebuffer());
    target->setAttachment(AttachColor0, colour);
    ASSERT_TRUE(target->create());

    // Ten materials side by side, each over a vertex array model with ten
    // sub-models; every other material blends, every third tests depth.
    const float strength = 0.5f;
    IndexBin bin;
    bin.indexCount = 6;
    bin.highestVertex = 3;
    Ref<Node> root(new Group());
    Node* previousMaterial = nullptr;
    for (int m = 0; m < 10; ++m) {
        MaterialBuilder builder;
        builder.begin(true, true);
        builder.setProgram(lit);
        builder.samplers().addTexture("tint", tint);
        ASSERT_TRUE(builder.uniforms()->addFloat("strength", &strength));
        Ref<Material> material = builder.build();
        if (m % 2) {
            material->blendState.enabled = true;
            material->blendState.bufferMask = 1;
            material->blendState.srcRGB = material->blendState.dstRGB = BlendOne;
            material->flags |= Material::USES_BLEND;
        }
        if (m % 3 == 0) {
            material->depthStencilState.depthTest = true;
            material->flags |= Material::USES_DEPTH_STENCIL;
        }
        if (previousMaterial)
            Node::addSibling(previousMaterial, material.get(), true);
        else
            Node::insertChild(root.get(), material.get());
        previousMaterial = material.get();
        Ref<VAOModel> model(new VAOModel(array));
        Node::insertChild(material.get(), model.get());
        Node* previousDrawable = nullptr;
        for (int d = 0; d < 10; ++d) {
            Ref<SubModel> drawable(new SubModel(bin, 1));
            drawable->transform.flags = Transform::HAS_TRANSLATION;
            drawable->transform.position = {-0.95f + 0.19f * float(d), -0.95f + 0.19f * float(m), 0.0f};
            if (previousDrawable)
                Node::addSibling(previousDrawable, drawable.get(), true);
            else
                Node::insertChild(model.get(), drawable.get());
            previousDrawable = drawable.get();
        }
    }
    Scene scene(root);
    Ref<StateSet> states(new StateSet(device));
    const Matrix4 view = Matrix4::identity();

    auto frame = [&](int number) {
        device->resetDevice();
        device->setFramebuffer(target);
        device->setClearColor(0, 0, 0, 0);
        device->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.time = float(number) / 60.0f;
        scene.update();
        states->reset();
        scene.render(view, states, 0);
    };
    // The first frames fill what is kept from frame to frame (and let the
    // driver build its shader variants).
    for (int number = 0; number < 3; ++number)
        frame(number);
    EXPECT_EQ(device->callCounter().frame().draws, 100u);

    allocations = 0;
    counting = true;
    for (int number = 3; number < 8; ++number)
        frame(number);
    counting = false;
    EXPECT_EQ(allocations, 0) << "over five frames";

    // What was drawn is there: a tinted square in each cell.
    std::vector<uint8_t> pixels(64 * 64 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->handle());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    size_t litPixels = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        litPixels += pixels[i + 3] != 0;
    EXPECT_GT(litPixels, 100u);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

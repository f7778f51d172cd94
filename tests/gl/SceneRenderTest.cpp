// The scene's render traversal through a real Device: what is drawn, which
// states are applied and restored, and which standard matrices are sent.
#include "scene/Group.h"
#include "scene/Material.h"
#include "scene/MaterialBuilder.h"
#include "scene/Scene.h"
#include "scene/StateSet.h"
#include "scene/SubModel.h"
#include "scene/VAOModel.h"

#include "DeviceFixture.h"
#include "GLRecorder.h"
#include "ProgramLinking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// This shader reads four standard matrices, so a program linked from it asks for them.
// PLAIN_VERTEX reads none, which lets a test compare the two.
const char* MATRICES_VERTEX = R"(#version 330 core
uniform mat4 ModelViewMatrix;
uniform mat4 ModelViewProjectionMatrix;
uniform mat4 WorldMatrix;
uniform mat3 NormalMatrix;
in vec3 POSITION;
out vec4 value;
void main()
{
    value = ModelViewMatrix * WorldMatrix * vec4(NormalMatrix * POSITION, 1.0);
    gl_Position = ModelViewProjectionMatrix * vec4(POSITION, 1.0);
}
)";

const char* PLAIN_VERTEX = R"(#version 330 core
in vec3 POSITION;
out vec4 value;
void main() { value = vec4(1.0); gl_Position = vec4(POSITION, 1.0); }
)";

const char* PLAIN_FRAGMENT = R"(#version 330 core
in vec4 value;
out vec4 colour;
void main() { colour = value; }
)";

// A sub-model of no indices: the draw is recorded, GL draws nothing.
Ref<SubModel> drawable(const std::string& name, int first, int instances = 1)
{
    IndexBin bin;
    // A worked case: firstIndex 10 becomes byte offset 20 in DRAW_A. Likewise 20 becomes 40 for b
    // and 30 becomes 60 for c.
    bin.firstIndex = static_cast<uint32_t>(first);
    bin.indexCount = 0;
    // The lowest and highest vertex appear as the "1, 2" range of glDrawRangeElements.
    bin.lowestVertex = 1;
    bin.highestVertex = 2;
    // With more than one instance, the draw is recorded as glDrawElementsInstanced, which takes no
    // vertex range. Test one expects this for b.
    Ref<SubModel> model(new SubModel(bin, instances));
    model->name = name;
    return model;
}

Ref<Material> material(const Ref<Program>& program, bool blend)
{
    MaterialBuilder builder;
    builder.begin(false, false);
    builder.setProgram(program);
    Ref<Material> result = builder.build();
    // The builder sets only the program. Blending is written straight into the built material, and
    // USES_BLEND is added by hand, because the flags name the states the material carries.
    if (blend) {
        result->blendState.enabled = true;
        result->blendState.srcRGB = result->blendState.srcAlpha = BlendOne;
        result->blendState.dstRGB = result->blendState.dstAlpha = BlendOne;
        result->flags |= Material::USES_BLEND;
    }
    return result;
}

class SceneRenderTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, because the StateSet takes its device and the programs are
        // linked after it.
        DeviceFixture::SetUp();
        states = new StateSet(device);
        withMatrices = linkedProgram(MATRICES_VERTEX, PLAIN_FRAGMENT, "with matrices");
        plain = linkedProgram(PLAIN_VERTEX, PLAIN_FRAGMENT, "plain");
    }
    void TearDown() override
    {
        // The state set is released before the base TearDown.
        states.reset();
        DeviceFixture::TearDown();
    }

    // The draws and the state changes that matter here, in order.
    std::vector<std::string> render(Scene& scene, uint32_t mask)
    {
        DeviceTrace trace(*device);
        // The reset makes every render start from the default stacks, so the repeated calls in one
        // test give comparable traces.
        states->reset();
        scene.render(Matrix4::identity(), states, mask);
        std::vector<std::string> calls;
        // Keeps calls by prefix, because rfind from position 0 is a starts-with test. It keeps
        // draws, the enabling and disabling of 3042 (GL_BLEND), program binds and vertex array
        // binds.
        for (const std::string& call : trace.take())
            if (call.rfind("glDraw", 0) == 0 || call.rfind("glEnable(3042", 0) == 0 ||
                call.rfind("glDisable(3042", 0) == 0 || call.rfind("Program::bind", 0) == 0 ||
                call.rfind("VertexArrayObject::bind", 0) == 0)
                calls.push_back(call);
        return calls;
    }

    std::string bind(const Ref<Program>& program) const
    {
        // Builds the expected Program::bind text for this program's handle in callText's format,
        // so it compares equal to a traced call.
        return callText("Program::bind", {double(program->handle())});
    }

    Ref<StateSet> states;
    Ref<Program> withMatrices;
    Ref<Program> plain;
};

// Offsets reach GL in bytes of 16-bit indices.
const std::string DRAW_A = "glDrawRangeElements(4, 1, 2, 0, 5123, 20)";
const std::string DRAW_C = "glDrawRangeElements(4, 1, 2, 0, 5123, 60)";
const std::string BLEND_ON = "glEnable(3042)";
const std::string BLEND_OFF = "glDisable(3042)";
} // namespace

TEST_F(SceneRenderTest, StatesApplyOnTheWayDownAndRestoreBeforeTheNextSibling)
{
    // root -> [blending material -> (a, b instanced)], then c after it at the same level.
    Ref<Node> root(new Group());
    Ref<Material> blending = material(plain, true);
    Node::insertChild(root.get(), blending.get());
    Ref<Node> a = drawable("a", 10), b = drawable("b", 20, 3), c = drawable("c", 30);
    Node::insertChild(blending.get(), a.get());
    Node::addSibling(a.get(), b.get(), true);
    Node::addSibling(blending.get(), c.get(), true);
    Scene scene(root);

    const std::vector<std::string> calls = render(scene, 0);
    // The material binds its program and turns blending on once for both children. Blending is
    // turned off again before sibling c is drawn. b's instanced offset is 40, which is 20 indices
    // times 2 bytes.
    const std::vector<std::string> expected = {bind(plain), BLEND_ON, DRAW_A,
                                               "glDrawElementsInstanced(4, 0, 5123, 40, 3)", BLEND_OFF, DRAW_C};
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(device->blendCache().enabled);
    // After the walk the program stack is empty, and the blend stack holds only the base entry
    // left by reset.
    EXPECT_TRUE(states->programStack.empty());
    EXPECT_EQ(states->blendStack.size(), 1u);
}

TEST_F(SceneRenderTest, DisabledAndMaskedNodesAreSkippedWithTheirSubtrees)
{
    Ref<Node> root(new Group());
    root->mask = 1;
    Ref<Material> blending = material(plain, true);
    blending->mask = 2;
    Node::insertChild(root.get(), blending.get());
    Ref<Node> a = drawable("a", 10), c = drawable("c", 30);
    a->mask = 2;
    c->mask = 1;
    Node::insertChild(blending.get(), a.get());
    Node::addSibling(root.get(), c.get(), true);
    Scene scene(root);

    // With mask 0, node masks are ignored and everything is drawn.
    EXPECT_EQ(render(scene, 0), (std::vector<std::string>{bind(plain), BLEND_ON, DRAW_A, BLEND_OFF, DRAW_C}));
    // Mask 1: the material (mask 2) is skipped with what it holds, so nothing blends.
    EXPECT_EQ(render(scene, 1), (std::vector<std::string>{DRAW_C}));
    // c sits beside the root, not under it, and its own mask 1 shares no bit with 2, so it is
    // hidden too.
    EXPECT_EQ(render(scene, 2), (std::vector<std::string>{}));  // the root (mask 1) hides everything below it
    // A mask of 3 shares a bit with each node's mask (3&1 and 3&2 are both nonzero), so the result
    // matches mask 0.
    EXPECT_EQ(render(scene, 3), (std::vector<std::string>{bind(plain), BLEND_ON, DRAW_A, BLEND_OFF, DRAW_C}));

    // A disabled state is neither applied nor restored; a disabled drawable is not drawn.
    blending->enabled = false;
    // Disabling the material also skips its child a, so only c is drawn.
    EXPECT_EQ(render(scene, 0), (std::vector<std::string>{DRAW_C}));
    blending->enabled = true;
    c->enabled = false;
    // A disabled drawable removes only its own draw. The material around a is still applied and
    // restored.
    EXPECT_EQ(render(scene, 0), (std::vector<std::string>{bind(plain), BLEND_ON, DRAW_A, BLEND_OFF}));
    root->enabled = false;
    // c is still disabled from above, and the root hides a, so nothing is left to draw.
    EXPECT_EQ(render(scene, 0), (std::vector<std::string>{}));
}

TEST_F(SceneRenderTest, VertexArraysBindBelowTheirModelAndReturnToTheDefault)
{
    Ref<VertexArrayObject> array(new VertexArrayObject());
    ASSERT_TRUE(array->create());
    Ref<Node> root(new Group());
    // The model binds its array before its children are drawn, then binds the device's default
    // array after them.
    Ref<VAOModel> model(new VAOModel(array));
    Node::insertChild(root.get(), model.get());
    Ref<Node> a = drawable("a", 10);
    Node::insertChild(model.get(), a.get());
    Scene scene(root);
    const std::vector<std::string> calls = render(scene, 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], callText("VertexArrayObject::bind", {double(array->name())}));
    EXPECT_EQ(calls[1], DRAW_A);
    EXPECT_EQ(calls[2], callText("VertexArrayObject::bind", {double(device->defaultVertexArrayObject()->name())}));
    GLint bound = -1;
    // Checks the binding in GL itself, not just in the trace.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), device->defaultVertexArrayObject()->name());
}

TEST_F(SceneRenderTest, DrawablesGetOnlyTheMatricesTheirProgramAsksFor)
{
    Ref<Node> root(new Group());
    Ref<Material> asking = material(withMatrices, false);
    Ref<Material> silent = material(plain, false);
    Node::insertChild(root.get(), asking.get());
    Node::addSibling(asking.get(), silent.get(), true);
    Ref<Node> a = drawable("a", 10), c = drawable("c", 30);
    Node::insertChild(asking.get(), a.get());
    Node::insertChild(silent.get(), c.get());
    a->transform.flags = Transform::HAS_TRANSLATION | Transform::HAS_SCALE;
    a->transform.position = {1, 2, 3};
    a->transform.scale = {2, 2, 2};
    c->transform.flags = Transform::HAS_TRANSLATION;
    c->transform.position = {7, 7, 7};
    Scene scene(root);
    // update fills transform.world from position and scale, and the expected matrices below are
    // built from it.
    scene.update();

    const Matrix4 projection = translation({0, 0, -5});
    // The projection is set on the device ahead of time. The render combines it with the
    // model-view to give projection * modelView.
    device->setMatrix4(UniformProjectionMatrix, projection.m);
    // Sentinels in the slots nobody asks for.
    const Matrix4 sentinel = scale({9, 9, 9});
    // The unused slots are filled with a scale of 9, so any write to them would show as a changed
    // value.
    for (int slot : {UniformModelViewMatrixInverse, UniformModelViewProjectionMatrixInverse})
        device->setMatrix4(slot, sentinel.m);
    const Matrix3 sentinel3 = upperLeft3x3(sentinel);
    for (int slot : {UniformNormalMatrixInverse, UniformWorldNormalMatrix})
        device->setMatrix3(slot, sentinel3.m);

    // The view both rotates and translates, so the view, its inverse and the normal matrix all
    // differ from the identity.
    const Matrix4 view = rotationHPB(0.3f, 0, 0) * translation({0, -1, 0});
    states->reset();
    {
        DeviceTrace trace(*device);
        scene.render(view, states, 0);
        const std::vector<std::string> uploads =
            trace.only({"Program::setUniformMatrix4fv", "Program::setUniformMatrix3fv"});
        // The view block goes in first; then drawable a's four matrices reach the
        // program that asks for them. Drawable c, under a program without
        // matrices, sends nothing, so the stored block keeps a's values.
        for (const char* expected : {"Program::setUniformMatrix4fv(2)", "Program::setUniformMatrix4fv(4)",
                                     "Program::setUniformMatrix4fv(9)", "Program::setUniformMatrix3fv(11)"})
            EXPECT_NE(std::find(uploads.begin(), uploads.end(), expected), uploads.end()) << expected;
    }

    // Copies the 16 floats the device keeps for a slot into a Matrix4, so they can be compared
    // element by element.
    auto stored4 = [&](int slot) {
        Matrix4 m;
        for (int i = 0; i < 16; ++i)
            m[i] = device->matrix4(slot)[i];
        return m;
    };
    auto expectNear = [](const Matrix4& actual, const Matrix4& expected, const char* what) {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
    };
    // Only a reaches a program that asks for matrices, so the stored model-view is view times a's
    // world matrix.
    const Matrix4 modelView = view * a->transform.world;
    expectNear(stored4(UniformModelViewMatrix), modelView, "model view");
    expectNear(stored4(UniformModelViewProjectionMatrix), projection * modelView, "model view projection");
    expectNear(stored4(UniformWorldMatrix), a->transform.world, "world");
    expectNear(stored4(UniformViewMatrix), view, "view");
    expectNear(stored4(UniformViewMatrixInverse), inverse4(view), "view inverse");
    // The normal matrix is the transpose of the inverse of the model-view's upper-left 3x3.
    const Matrix3 normal = transpose(inverse3(upperLeft3x3(modelView)));
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(device->matrix3(UniformNormalMatrix)[i], normal[i], 1e-5f) << "normal " << i;
        EXPECT_EQ(device->matrix3(UniformNormalMatrixInverse)[i], sentinel3[i]);
        EXPECT_EQ(device->matrix3(UniformWorldNormalMatrix)[i], sentinel3[i]);
        // The view's upper-left 3x3 is a pure rotation, whose inverse transpose is itself, so the
        // stored view normal matrix equals it.
        EXPECT_EQ(device->matrix3(UniformViewNormalMatrix)[i], upperLeft3x3(view)[i]);
    }
    expectNear(stored4(UniformModelViewMatrixInverse), sentinel, "untouched inverse");
    expectNear(stored4(UniformModelViewProjectionMatrixInverse), sentinel, "untouched inverse");
    // The scene keeps the model-view of the last drawable it reached.
    expectNear(scene.modelViewMatrix, view * c->transform.world, "scene model view");

    // GL holds the transpose of the row-major block.
    std::vector<float> values(16);
    glGetUniformfv(withMatrices->handle(), glGetUniformLocation(withMatrices->handle(), "ModelViewMatrix"),
                   values.data());
    // GL returns the data column-major, so element (row, column) is at index column * 4 + row.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(values[size_t(column * 4 + row)], modelView(row, column), 1e-5f);
}

TEST_F(SceneRenderTest, StateSetResetSendsTheDefaults)
{
    // Extra entries are pushed so the reset can be seen trimming them. The blend stack goes back
    // to one base entry, and the program stack empties.
    states->blendStack.push_back(BlendState());
    states->programStack.push_back(plain);
    states->reset();
    EXPECT_EQ(states->blendStack.size(), 1u);
    EXPECT_EQ(states->depthStack.size(), 1u);
    EXPECT_EQ(states->rasterizerStack.size(), 1u);
    EXPECT_TRUE(states->programStack.empty());
    EXPECT_TRUE(states->samplerSetStack.empty());
    // After the reset, GL holds the default states: depth test on with LEQUAL, blending off and
    // face culling on.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint function = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    EXPECT_EQ(function, GL_LEQUAL);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    // With switching locked a placeholder is pushed and nothing is bound.
    device->setProgramSwitching(false);
    DeviceTrace trace(*device);
    states->pushProgram(plain);
    EXPECT_TRUE(trace.only({"Program::bind"}).empty());
    ASSERT_EQ(states->programStack.size(), 1u);
    // The placeholder is a null Ref. It keeps the stack one deep per push even though no program
    // was bound.
    EXPECT_FALSE(states->programStack.back());
    device->setProgramSwitching(true);
}

TEST_F(SceneRenderTest, MaterialBuilderFlagsFollowWhatWasBuilt)
{
    MaterialBuilder builder;
    builder.begin(true, true);
    builder.setProgram(withMatrices);
    Ref<Material> empty = builder.build();
    // With only a program set, the flags hold USES_PROGRAM alone. Samplers and uniforms that were
    // never given add no flag.
    EXPECT_EQ(empty->flags, Material::USES_PROGRAM);
    EXPECT_EQ(empty->program, withMatrices);

    builder.begin(true, true);
    builder.setProgram({});
    // A null program leaves no flags at all.
    EXPECT_EQ(builder.build()->flags, 0);
}

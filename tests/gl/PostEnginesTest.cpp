// The post engines' draw sequences as the driver receives them, the chain's
// start-up and screen quads, the order of its frame, the composite's uniforms
// and film noise, and the "BLIT" settings chunk.
#include "PostCallRecorder.h"
#include "PostRig.h"

#include "DeviceFixture.h"
#include "ProgramLinking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

namespace {

// The chain's targets are 64 x 32, narrower than the fixture's 64 x 64 window, so a value taken
// from the window size would differ from one taken from the target size.
constexpr int WIDTH = 64;
constexpr int HEIGHT = 32;
// The effect buffers are a quarter of that: 16 x 8.
constexpr float EFFECT_TEXEL_X = 1.0f / 16.0f;
// Eight rows in the quarter-size buffer, so a vertical blur step is 0.125 in texture space, twice
// the horizontal 0.0625.
constexpr float EFFECT_TEXEL_Y = 1.0f / 8.0f;

// Names the recorder gives framebuffer handles, so a recorded bind reads as "target blur_temp"
// rather than a number.
const std::vector<std::string> FRAMEBUFFERS = {"ssao_buffer", "blur_temp", "blur", "dof"};
// Names for the textures a draw samples, which turn into "read ..." entries; a texture left out of
// this list could not be matched by name in the expectations.
const std::vector<std::string> TEXTURES = {"light_accumulation", "normal_depth", "backbuffer_depth", "random_normals",
                                           "ssao_buffer",        "blur_temp_color", "blur_color",     "dof_color",
                                           "diffuse_specular",   "color_map",       "noise",          "hos_gradient"};

// The same draws of the same engines, with the events the tests follow.
const std::vector<std::string> DRAW_EVENTS = {"target", "program", "read", "draw", "clear", "blend"};

// The generator written out independently (see the unit tests).
std::vector<float> draws(uint32_t state, int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
        // Advances the state by multiplying by 16807 and keeping the low 32 bits; the 64-bit
        // product and explicit modulo give the same wraparound as unsigned 32-bit arithmetic.
        state = static_cast<uint32_t>((uint64_t(state) * 16807u) % (uint64_t(1) << 32));
        // The top 23 bits over 2^23 lie in [0, 1) and are mapped to [-1, 1); from state 1 the
        // first value is 16807 >> 9 = 32, so 32 / 8388608 * 2 - 1 = -0.99999237.
        values.push_back(static_cast<float>(double(state >> 9) / 8388608.0 * 2.0 - 1.0));
    }
    return values;
}

// Builds an expected recorder entry from a name and its values in %g form, so text("TexelSize",
// {0.0625f, 0}) gives "TexelSize 0.0625 0"; entries are compared as strings, so the format has to
// match exactly.
std::string text(const char* name, std::initializer_list<float> values)
{
    std::string result = name;
    for (float value : values) {
        char number[32];
        std::snprintf(number, sizeof number, " %g", value);
        result += number;
    }
    return result;
}

// Every engine draws the same shared screen quad, so one string stands for each draw in the
// expectations.
const std::string DRAW = "draw 5 0 4";

// The chain over targets of 64 x 32 in the fixture's 64 x 64 window.
class PostEngines : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Stops when the base fixture failed, so no rig is built without a working device.
        if (HasFatalFailure())
            return;
        // No divisor is passed here; the effect texel constants above assume the quarter-size
        // buffers this gives.
        rig = std::make_unique<PostRig>(NOCTURNE_SOURCE_DIR "/data/", WIDTH, HEIGHT);
        ASSERT_TRUE(rig->ready());
    }

    // Releases the chain first and the rig second, both before the base fixture's teardown, while
    // the fixture's device still exists.
    void TearDown() override
    {
        chain.reset();
        rig.reset();
        DeviceFixture::TearDown();
    }

    void startChain()
    {
        // A fresh chain per call; tests that change the program registry must do so before this,
        // because init looks the programs up.
        chain = new BlitEngine();
        ASSERT_TRUE(chain->init("hos_gradient", WIDTH, HEIGHT));
    }

    std::unique_ptr<PostCallRecorder> record()
    {
        // Recording starts when the recorder is made, so calls made during setup and startChain
        // are not in its log.
        return std::make_unique<PostCallRecorder>(*device, FRAMEBUFFERS, postProgramNames(), TEXTURES);
    }

    // Replaces a registered program by one that declares (and uses) the given
    // float uniforms and "tex", so that every uniform an engine sets reaches GL.
    void replaceProgram(const std::string& name, const std::string& declarations, const std::string& sum)
    {
        // The old entry is removed first so that the name maps to the newly linked program.
        programRegistry().remove(name);
        // The fragment shader adds every declared uniform into its output, so the linker keeps
        // each one active and the engine's uniform calls are not dropped.
        programRegistry().add(name, linkedProgram("#version 420 core\nin vec2 POSITION;\n"
                                                  "void main() { gl_Position = vec4(POSITION, 0, 1); }\n",
                                                  "#version 420 core\nuniform sampler2D tex;\n" + declarations
                                                      + "out vec4 c;\nvoid main() { c = texture(tex, vec2(0.5)) + vec4("
                                                      + sum + "); }\n",
                                                  name));
    }

    std::unique_ptr<PostRig> rig;
    Ref<BlitEngine> chain;
};

} // namespace

// Glow blurs horizontally into blur_temp, then vertically into blur; only the first draw carries
// the bright-pass colour, and the second gets the neutral {0, 0, 0, 1}.
TEST_F(PostEngines, GlowBrightensOnItsFirstDrawOnly)
{
    startChain();
    const float color[4] = {0.25f, 0.5f, 0.75f, 2.0f};
    std::copy(color, color + 4, chain->glow->color);
    auto recorder = record();
    chain->glow->render(*device, chain->glowSets, 1);
    // only() keeps the recorded entries that start with one of the given prefixes, in recorded
    // order.
    EXPECT_EQ(recorder->only({"target", "program", "TexelSize", "color", "read", "draw"}),
              (std::vector<std::string>{"target blur_temp", "program post/glow", text("TexelSize", {EFFECT_TEXEL_X, 0}),
                                        text("color", {0.25f, 0.5f, 0.75f, 2.0f}), "read ssao_buffer", DRAW,
                                        "target blur", "program post/glow", text("TexelSize", {0, EFFECT_TEXEL_Y}),
                                        text("color", {0, 0, 0, 1}), "read blur_temp_color", DRAW}));
    // Blending stays off.
    EXPECT_TRUE(recorder->only({"blend"}).empty());
}

// Each pass is a horizontal draw into blur_temp and a vertical draw into dof. Only the first pass
// samples the scene in ssao_buffer; later passes blur dof_color again, so three passes make six
// draws.
TEST_F(PostEngines, BlurReadsTheSceneOnceThenPingPongsIntoDof)
{
    startChain();
    auto recorder = record();
    chain->dofBlur->render(*device, chain->dofBlurSets, 3);
    std::vector<std::string> expected;
    for (int pass = 0; pass < 3; ++pass) {
        expected.insert(expected.end(), {"target blur_temp", "program post/blur", text("TexelSize", {EFFECT_TEXEL_X, 0}),
                                         pass == 0 ? "read ssao_buffer" : "read dof_color", DRAW});
        expected.insert(expected.end(), {"target dof", "program post/blur", text("TexelSize", {0, EFFECT_TEXEL_Y}),
                                         "read blur_temp_color", DRAW});
    }
    EXPECT_EQ(recorder->only({"target", "program", "TexelSize", "color", "read", "draw"}), expected);

    // No pass, no draw.
    recorder->take();
    // Zero and negative pass counts both give no draw at all.
    for (int count : {0, -3}) {
        chain->dofBlur->render(*device, chain->dofBlurSets, count);
        EXPECT_TRUE(recorder->only({"draw"}).empty());
    }
}

// Two passes make four draws that alternate blur_temp and blur, each sampling the other buffer
// after the first. The first draw's colour {0.5, 0.5, 0.5, 2} is the engine's own, since this test
// does not set it.
TEST_F(PostEngines, RadialBlurGivesEachDrawItsTargetsTexelAndTheOrigin)
{
    startChain();
    const float origin[2] = {0.25f, 0.75f}, params[2] = {0.5f, 0.9f};
    std::copy(origin, origin + 2, chain->radialBlur->origin);
    std::copy(params, params + 2, chain->radialBlur->params);
    auto recorder = record();
    chain->radialBlur->render(*device, chain->radialBlurSets, 2);
    std::vector<std::string> expected;
    // Draw 0 reads the scene; from then on each draw reads what the draw before it wrote.
    const char* reads[4] = {"read ssao_buffer", "read blur_temp_color", "read blur_color", "read blur_temp_color"};
    for (int draw = 0; draw < 4; ++draw) {
        expected.push_back(draw % 2 ? "target blur" : "target blur_temp");
        expected.push_back(text("TexelSize", {EFFECT_TEXEL_X, EFFECT_TEXEL_Y}));
        expected.push_back(draw == 0 ? text("color", {0.5f, 0.5f, 0.5f, 2.0f}) : text("color", {0, 0, 0, 1}));
        expected.push_back(text("Origin", {0.25f, 0.75f}));
        expected.push_back(text("RadialBlurParams", {0.5f, 0.9f}));
        expected.push_back(reads[draw]);
        expected.push_back(DRAW);
    }
    EXPECT_EQ(recorder->only({"target", "TexelSize", "color", "Origin", "RadialBlurParams", "read", "draw"}), expected);
}

// One pass makes two iterations, scene into blur_temp and then blur_temp into blur, so the streaks
// end in blur.
TEST_F(PostEngines, LightStreaksRunAnEvenNumberOfIterationsAndEndInBlur)
{
    startChain();
    const float color[4] = {0.9f, 0.9f, 0.9f, 10.0f};
    std::copy(color, color + 4, chain->lightStreaks->color);
    auto recorder = record();
    chain->lightStreaks->render(*device, chain->lightStreaksSets, 1);

    const std::string tint = text("color", {0.9f, 0.9f, 0.9f, 10.0f}), plain = text("color", {0, 0, 0, 1});
    const std::string first = text("Direction", {1, 1}), second = text("Direction", {-1, 1});
    const std::string texel = text("TexelSize", {EFFECT_TEXEL_X, EFFECT_TEXEL_Y});
    // blur is cleared and additive blending (1, 1) is set up first. In each iteration the first
    // direction draws with blending off to overwrite, and the second adds on top; the tint reaches
    // only iteration 1, and blending is off again at the end.
    const std::vector<std::string> expected = {
        "target blur", "clear 16384", "blend on", "blend func 1 1", "program post/lightstreaks",
        // Iteration 1 into blur_temp from the scene: both directions get the bright pass.
        "target blur_temp", "program post/lightstreaks", texel, "blend off", first, "B 1", tint, "read ssao_buffer", DRAW,
        "blend on", second, "B 1", tint, "read ssao_buffer", DRAW,
        // Iteration 2 into blur from blur_temp.
        "target blur", "program post/lightstreaks", texel, "blend off", first, "B 2", plain, "read blur_temp_color", DRAW,
        "blend on", second, "B 2", plain, "read blur_temp_color", DRAW, "blend off"};
    EXPECT_EQ(recorder->only({"target", "program", "TexelSize", "blend", "clear", "Direction", "B ", "color", "read",
                              "draw"}),
              expected);
    // The same four weights are sent once with each of the four draws.
    EXPECT_EQ(recorder->values("Weights"),
              (std::vector<std::vector<float>>(4, std::vector<float>{0.25f, 0.1875f, 0.125f, 0.06f})));
}

TEST_F(PostEngines, LightStreaksWithoutPassesLeaveBlurCleared)
{
    startChain();
    // A scene with nothing in it but ambient light 0.5, so the scene buffer is evenly lit.
    rig->renderScene(*device, SyntheticScene{{}, {}, {}, {}, {0.5f, 0.5f, 0.5f}});
    // A neutral glow colour, {0, 0, 0, 1} as the glow's second draw uses, still fills blur, which
    // the assertion below proves before the streaks run.
    chain->glow->color[3] = 1.0f;
    chain->glow->color[0] = chain->glow->color[1] = chain->glow->color[2] = 0.0f;
    chain->ssao->render(*device, chain->ssaoSets, 1);
    chain->glow->render(*device, chain->glowSets, 1);
    ASSERT_GT(PostRig::readTexture(*textureRegistry().find("blur_color")).sum(0), 0.0);

    auto recorder = record();
    chain->lightStreaks->render(*device, chain->lightStreaksSets, 0);
    // With zero passes nothing is drawn, yet blur ends up all zero: the clear still happens.
    EXPECT_TRUE(recorder->only({"draw"}).empty());
    const Pixels blur = PostRig::readTexture(*textureRegistry().find("blur_color"));
    EXPECT_EQ(blur.sum(0) + blur.sum(1) + blur.sum(2) + blur.sum(3), 0.0);
}

TEST_F(PostEngines, MotionBlurDrawsOnceIntoDofWithBothMatrices)
{
    startChain();
    Matrix4 previous = translation({1, 2, 3}), current = scale({2, 3, 4});
    chain->motionBlur->previousMatrix = previous;
    chain->motionBlur->currentMatrix = current;
    auto recorder = record();
    // The count of 7 makes no difference: motion blur draws once, reading the scene and the depth
    // buffer.
    chain->motionBlur->render(*device, chain->motionBlurSets, 7);
    EXPECT_EQ(recorder->only({"target", "program", "TexelSize", "read", "draw"}),
              (std::vector<std::string>{"target dof", "program post/motion_blur",
                                        text("TexelSize", {EFFECT_TEXEL_X, EFFECT_TEXEL_Y}), "read ssao_buffer",
                                        "read backbuffer_depth", DRAW}));
    // Row-major, uploaded with the transpose flag.
    EXPECT_EQ(recorder->values("PreviousMatrix"), (std::vector<std::vector<float>>{std::vector<float>(previous.m, previous.m + 16)}));
    EXPECT_EQ(recorder->values("CurrentMatrix"), (std::vector<std::vector<float>>{std::vector<float>(current.m, current.m + 16)}));
    // The last 11 characters of the recorded matrix entry carry the transpose flag.
    EXPECT_EQ(recorder->only({"PreviousMatrix"}).at(0).substr(recorder->only({"PreviousMatrix"}).at(0).size() - 11),
              " transposed");
}

TEST_F(PostEngines, SSAOSetsEveryUniformItsProgramHas)
{
    // Every uniform the SSAO engine might set is declared here, so the recorder sees each call; a
    // name missing here would not show up.
    replaceProgram("post/ssao",
                   "uniform vec2 TexelSize; uniform vec4 CameraRange; uniform vec2 InvViewport; uniform vec2 ScreenSize;\n"
                   "uniform float radius, attBias, attScale, attPower, giScale, depthScale; uniform float projCoeffs[5];\n"
                   "uniform vec3 gi_samples[16];\n",
                   "TexelSize.x + CameraRange + InvViewport.y + ScreenSize.x + radius + attBias + attScale + attPower"
                   " + giScale + depthScale + projCoeffs[0] + projCoeffs[4] + gi_samples[15].x");
    startChain();
    // A scale rather than the identity, so the matrix checked on the device below cannot match by
    // chance.
    chain->ssao->inverseProjection = scale({5, 6, 7});
    auto recorder = record();
    // The count of 99 still gives exactly one draw into ssao_buffer.
    chain->ssao->render(*device, chain->ssaoSets, 99);
    // The fractions of 2048 are exact in float, so they go through the same %g text as the
    // recorded values.
    const float coefficients[5] = {1.0f, 1.0f, -1.0f, -1023.0f / 2048.0f, 1025.0f / 2048.0f};
    EXPECT_EQ(recorder->only({"target", "program", "TexelSize", "CameraRange", "InvViewport", "ScreenSize", "radius",
                              "attBias", "attScale", "attPower", "giScale", "depthScale", "projCoeffs", "draw"}),
              (std::vector<std::string>{"target ssao_buffer", "program post/ssao", text("TexelSize", {1.0f / 64, 1.0f / 32}),
                                        text("CameraRange", {1.0f, 1024.0f, 1023.0f, -1024.0f}),
                                        text("InvViewport", {1.0f / 64, 1.0f / 32}), text("ScreenSize", {64, 32}),
                                        text("radius", {0.2f}), text("attBias", {0}), text("attScale", {1}),
                                        text("attPower", {1}), text("giScale", {1}), text("depthScale", {1}),
                                        text("projCoeffs", {coefficients[0], coefficients[1], coefficients[2],
                                                            coefficients[3], coefficients[4]}),
                                        DRAW}));
    // The inverse projection goes to the device's standard slot.
    EXPECT_EQ(std::vector<float>(device->matrix4(UniformProjectionMatrixInverse),
                                 device->matrix4(UniformProjectionMatrixInverse) + 16),
              std::vector<float>(chain->ssao->inverseProjection.m, chain->ssao->inverseProjection.m + 16));
}

TEST_F(PostEngines, SSAOSamplesTheKernelOfItsOutputSize)
{
    startChain();
    ASSERT_TRUE(chain->ssao->program);
    // Sixteen samples take two values each, so the kernel uses the first 32 values from seed 1.
    const std::vector<float> values = draws(1, 32);
    const float* kernel = chain->ssao->kernel();
    for (int i = 0; i < 16; ++i) {
        // Sample 0 uses the first two values; from about -0.99999 its x is 16 * -0.99999 / 64,
        // about -0.25. The z of each sample is not checked.
        const float u = 16.0f * values[size_t(2 * i)], v = 16.0f * values[size_t(2 * i + 1)];
        EXPECT_FLOAT_EQ(kernel[3 * i], u / WIDTH);
        EXPECT_FLOAT_EQ(kernel[3 * i + 1], v / HEIGHT);
    }
    // What the program holds is that kernel.
    const Program& program = *chain->ssao->program;
    const GLint location = program.uniforms().at("gi_samples").location;
    float uploaded[3];
    // Reads array element 5; its x, y and z are kernel[15..17], since each sample takes three
    // floats.
    glGetUniformfv(program.handle(), location + 5, uploaded);
    EXPECT_EQ(std::vector<float>(uploaded, uploaded + 3), std::vector<float>(kernel + 15, kernel + 18));
    // The sampler set binds what the SSAO pass reads, by sampler name.
    auto recorder = record();
    chain->ssao->render(*device, chain->ssaoSets, 1);
    // The SSAO pass reads these four textures in this order.
    EXPECT_EQ(recorder->only({"read"}), (std::vector<std::string>{"read backbuffer_depth", "read normal_depth",
                                                                  "read light_accumulation", "read random_normals"}));
}

namespace {

// Switches on, the variant they select, and the programs the frame draws with
// (each engine's draws bind its program again: one entry per engine here).
struct FrameCase {
    // Indexes into chain->effects that the case switches on.
    std::vector<int> switches;
    // The variant updateVariant must pick for those switches.
    int variant;
    // The programs of the frame after adjacent repeats are removed, starting with SSAO, which
    // always runs.
    std::vector<std::string> programs;
};

// gtest uses this to name a failing case by its switches.
void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << "switches " << ::testing::PrintToString(c.switches);
}

// Runs the frame tests with the PostEngines fixture for each FrameCase.
class PostFrames : public PostEngines, public ::testing::WithParamInterface<FrameCase> {};

const std::string SSAO = "program post/ssao";

} // namespace

TEST_P(PostFrames, RunTheEnginesTheSwitchesSelect)
{
    startChain();
    // One stored pass lets the depth-of-field blur draw once; light streaks get zero passes, so
    // they draw nothing.
    chain->passCounts[BlitEngine::EffectStored] = 1;
    chain->passCounts[BlitEngine::EffectLightStreaks] = 0;
    for (int index : GetParam().switches)
        chain->effects[index] = true;
    chain->updateVariant();
    EXPECT_EQ(chain->variant(), GetParam().variant);
    auto recorder = record();
    chain->render(*device);
    std::vector<std::string> programs = recorder->only({"program"});
    // std::unique merges adjacent repeats only, which is enough because each engine's draws are
    // contiguous.
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    EXPECT_EQ(programs, GetParam().programs);
    // Whatever ran before it, the frame ends by drawing into the back buffer.
    EXPECT_EQ(recorder->only({"target"}).back(), "target backbuffer");
}

// In these cases variant 2 uses blit_glow, 4 blit_dof and 6 blit_dof_glow; glow or streaks
// together with depth of field, as in {4, 1}, gives 6.
INSTANTIATE_TEST_SUITE_P(
    Switches, PostFrames,
    ::testing::Values(
        FrameCase{{}, 0, {SSAO, "program post/blit"}},
        // Glow wins over radial blur; both would write "blur".
        FrameCase{{1, 6}, 2, {SSAO, "program post/glow", "program post/blit_glow"}},
        // Light streaks win over radial blur.
        FrameCase{{2, 6}, 2, {SSAO, "program post/lightstreaks", "program post/blit_glow"}},
        FrameCase{{6}, 2, {SSAO, "program post/radial_blur", "program post/blit_glow"}},
        // Motion blur alone does nothing: it replaces the depth-of-field blur.
        FrameCase{{5}, 0, {SSAO, "program post/blit"}},
        FrameCase{{4, 5}, 4, {SSAO, "program post/motion_blur", "program post/blit_dof"}},
        FrameCase{{4, 1}, 6, {SSAO, "program post/glow", "program post/blur", "program post/blit_dof_glow"}},
        // Switches 0 and 3 are stored only.
        FrameCase{{0, 3}, 0, {SSAO, "program post/blit"}}));

TEST_F(PostEngines, TheCompositeGetsItsUniformsAndFilmNoiseFromTheSeed)
{
    startChain();
    chain->lutFade = 0.25f;
    // The 99 in the fourth depth-of-field value is not what gets sent: the uniform, and the field
    // afterwards, hold 2.
    const float distort[4] = {0.125f, 2.0f, 0.5f, 7.0f}, dof[4] = {5.0f, 1.0f, 3.0f, 99.0f};
    std::copy(distort, distort + 4, chain->distortParams);
    std::copy(dof, dof + 4, chain->dofParams);
    chain->gammaParams[0] = 1.5f;
    chain->gammaParams[1] = 2.2f;
    chain->noiseParams[2] = 0.0625f;
    chain->effects[BlitEngine::EffectDepthOfField] = true;
    // Zero stored passes, so the frame runs no blur passes before the composite.
    chain->passCounts[BlitEngine::EffectStored] = 0;
    chain->updateVariant();

    // Each frame takes two noise values in turn from the seed, so four values cover the first two
    // frames.
    const std::vector<float> noise = draws(0x12345678u, 4);
    auto recorder = record();
    chain->render(*device);
    const std::vector<std::string> uniforms = {"lut_fade", "distortParams", "gammaParams", "noiseParams",
                                               "invViewport", "CameraRange", "DOFParams"};
    // Only the first three distortion values and the first two gamma values are sent; the third
    // noise value is noiseParams[2] itself.
    EXPECT_EQ(recorder->only(uniforms),
              (std::vector<std::string>{text("lut_fade", {0.25f}), text("distortParams", {0.125f, 2.0f, 0.5f}),
                                        text("gammaParams", {1.5f, 2.2f}),
                                        text("noiseParams", {noise[0], noise[1], 0.0625f}),
                                        text("invViewport", {1.0f / 256, 1.0f / 256}),
                                        text("CameraRange", {1.0f, 1024.0f, 1023.0f, -1024.0f}),
                                        text("DOFParams", {5.0f, 1.0f, 3.0f, 2.0f})}));
    EXPECT_EQ(chain->dofParams[3], 2.0f);
    // The composite reads its set and draws the shared quad into the back buffer.
    const std::vector<std::string> tail = recorder->only({"target", "read", "vertex buffer", "draw"});
    ASSERT_GE(tail.size(), 3u);
    // The composite's last steps bind the shared quad's vertex buffer and draw it.
    EXPECT_EQ(std::vector<std::string>(tail.end() - 2, tail.end()), (std::vector<std::string>{"vertex buffer", DRAW}));
    EXPECT_NE(std::find(tail.begin(), tail.end(), "read dof_color"), tail.end());
    EXPECT_NE(std::find(tail.begin(), tail.end(), "read hos_gradient"), tail.end());

    // The next frame draws the next two values; a new chain starts the sequence again.
    recorder->take();
    chain->render(*device);
    // The second frame takes values 2 and 3, so the sequence lives on in the chain between frames.
    EXPECT_EQ(recorder->values("noiseParams"), (std::vector<std::vector<float>>{{noise[2], noise[3], 0.0625f}}));
    Ref<BlitEngine> again(new BlitEngine());
    ASSERT_TRUE(again->init("hos_gradient", WIDTH, HEIGHT));
    recorder->take();
    again->render(*device);
    // A new chain restarts at the seed's first two values, and its own noiseParams[2] is 0.
    EXPECT_EQ(recorder->values("noiseParams"), (std::vector<std::vector<float>>{{noise[0], noise[1], 0.0f}}));

    // Without depth of field neither camera range nor focus is sent.
    chain->effects[BlitEngine::EffectDepthOfField] = false;
    chain->updateVariant();
    recorder->take();
    chain->render(*device);
    // Turning depth of field off and updating the variant stops both the camera range and the
    // focus uniforms.
    EXPECT_TRUE(recorder->only({"CameraRange", "DOFParams"}).empty());
}

TEST_F(PostEngines, InitFailsOnAMissingCompositeAndNamesIt)
{
    // Only the depth-of-field-glow composite is removed, so init gets as far as that lookup.
    programRegistry().remove("post/blit_dof_glow");
    Ref<BlitEngine> blit(new BlitEngine());
    EXPECT_FALSE(blit->init("hos_gradient", WIDTH, HEIGHT));
    EXPECT_TRUE(log.contains("BlitEngine::init: missing composite program post/blit_dof_glow"));
    // What was made before stays.
    EXPECT_TRUE(blit->ssao && blit->glow && blit->radialBlur);
    // The composite at index 5 is still held after the failure.
    EXPECT_TRUE(blit->program(5));
}

TEST_F(PostEngines, AMissingEngineProgramIsLoggedAndItsPassSkipped)
{
    programRegistry().remove("post/glow");
    programRegistry().remove("post/ssao");
    // Missing engine programs do not fail init; they are only logged.
    startChain();
    EXPECT_TRUE(log.contains("BlitEngine::init: missing program post/glow, its pass draws nothing"));
    EXPECT_TRUE(log.contains("BlitEngine::init: missing program post/ssao, its pass draws nothing"));
    chain->effects[BlitEngine::EffectGlow] = true;
    chain->updateVariant();
    auto recorder = record();
    chain->render(*device);
    // With the glow and SSAO programs missing, the frame binds nothing but the glow composite.
    EXPECT_EQ(recorder->only({"program"}), (std::vector<std::string>{"program post/blit_glow"}));
}

TEST_F(PostEngines, ScreenQuadsLiveFromTheFirstInitToTheLastEngine)
{
    // Before any init there are no shared quads.
    EXPECT_FALSE(BlitEngine::sharedScreenQuad());
    EXPECT_FALSE(MultiPassEngine::sharedScreenQuad());
    startChain();
    const Ref<VertexBuffer> quad = BlitEngine::sharedScreenQuad();
    ASSERT_TRUE(quad);
    ASSERT_TRUE(MultiPassEngine::sharedScreenQuad());
    // The two engine classes each keep their own quad.
    EXPECT_FALSE(MultiPassEngine::sharedScreenQuad() == quad);

    // Four two-float vertices, stride 8, POSITION at 0, static.
    EXPECT_EQ(quad->stride(), 8);
    ASSERT_EQ(quad->attributeCount(), 1);
    EXPECT_EQ(quad->attribute(0).semantic, VertexBuffer::POSITION);
    EXPECT_EQ(quad->attribute(0).offset, 0);
    EXPECT_EQ(quad->attribute(0).components, 2);
    // The usage code is checked as the number the buffer reports.
    EXPECT_EQ(quad->usage(), 3);
    float vertices[8] = {};
    glBindBuffer(GL_ARRAY_BUFFER, quad->name());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Two floats per vertex: (1,1), (0,1), (1,0), (0,0), the four corners of the unit square.
    EXPECT_EQ(std::vector<float>(vertices, vertices + 8), (std::vector<float>{1, 1, 0, 1, 1, 0, 0, 0}));

    Ref<BlitEngine> second(new BlitEngine());
    ASSERT_TRUE(second->init("hos_gradient", WIDTH, HEIGHT));
    // A second init reuses the same quad rather than making a new one.
    EXPECT_TRUE(BlitEngine::sharedScreenQuad() == quad);
    // The device still holds the quad it drew with; the chain lets go all the same.
    chain->render(*device);
    chain.reset();
    EXPECT_TRUE(BlitEngine::sharedScreenQuad() == quad);
    second.reset();
    EXPECT_FALSE(BlitEngine::sharedScreenQuad());
    EXPECT_FALSE(MultiPassEngine::sharedScreenQuad());
}

namespace {

// The "BLIT" chunk's fields at their offsets.
struct BlitLayout {
    // Builds the word from four bytes, least significant first, then copies its bits into a float,
    // so the result does not depend on the host's byte order; 00 00 00 3F gives 0x3F000000, which
    // is 0.5.
    static float floatAt(const std::string& bytes, size_t offset)
    {
        uint32_t word = 0;
        for (int i = 3; i >= 0; --i)
            word = (word << 8) | static_cast<unsigned char>(bytes[offset + size_t(i)]);
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
    // Same byte order as floatAt; FF FF FF FF gives -1.
    static int32_t intAt(const std::string& bytes, size_t offset)
    {
        uint32_t word = 0;
        for (int i = 3; i >= 0; --i)
            word = (word << 8) | static_cast<unsigned char>(bytes[offset + size_t(i)]);
        return static_cast<int32_t>(word);
    }
};

std::string written(BlitEngine& chain)
{
    std::ostringstream stream;
    // Inside EXPECT, a failing write is reported and the test goes on with whatever bytes were
    // produced.
    EXPECT_TRUE(chain.write(stream));
    return stream.str();
}

} // namespace

TEST_F(PostEngines, TheBlitChunkHoldsItsFieldsThenTheEnginesInOrder)
{
    startChain();
    chain->lutFade = 0.5f;
    const float distort[4] = {1, 2, 3, 4}, dof[4] = {5, 6, 7, 8}, gamma[2] = {9, 10}, noise[3] = {11, 12, 13};
    std::copy(distort, distort + 4, chain->distortParams);
    std::copy(dof, dof + 4, chain->dofParams);
    std::copy(gamma, gamma + 2, chain->gammaParams);
    std::copy(noise, noise + 3, chain->noiseParams);
    const bool switches[7] = {true, false, true, false, true, false, true};
    std::copy(switches, switches + 7, chain->effects);
    const int32_t counts[7] = {2, -1, 3, 0, 70000, 5, 6};
    std::copy(counts, counts + 7, chain->passCounts);
    chain->glow->color[0] = 0.75f;
    chain->ssao->giScale = 3.0f;
    chain->radialBlur->origin[1] = 0.125f;

    const std::string bytes = written(*chain);
    // The BLIT fields take 95 bytes: tag 0..3, lutFade 4, distortion 8..23, depth of field 24..39,
    // gamma 40..47, noise 48..59, seven one-byte switches 60..66 and seven int32 counts 67..94.
    // The engine chunks follow: BLUR 4 bytes, GLOW 20, LSTK 68, SSAO 36, MOTB 4 and RADB 36, 263
    // bytes in all.
    ASSERT_EQ(bytes.size(), 95u + 4 + 20 + 68 + 36 + 4 + 36);
    EXPECT_EQ(bytes.substr(0, 4), "BLIT");
    EXPECT_EQ(BlitLayout::floatAt(bytes, 4), 0.5f);
    EXPECT_EQ(BlitLayout::floatAt(bytes, 8), 1.0f);
    EXPECT_EQ(BlitLayout::floatAt(bytes, 24), 5.0f);
    EXPECT_EQ(BlitLayout::floatAt(bytes, 40), 9.0f);
    EXPECT_EQ(BlitLayout::floatAt(bytes, 48), 11.0f);
    // One byte per switch, for the pattern true, false, true, false, true, false, true.
    EXPECT_EQ(bytes.substr(60, 7), std::string("\1\0\1\0\1\0\1", 7));
    EXPECT_EQ(BlitLayout::intAt(bytes, 67), 2);
    EXPECT_EQ(BlitLayout::intAt(bytes, 71), -1);
    // Counts are written as they stand: 70000 sits in the fifth slot, 67 + 4 * 4 = 83.
    EXPECT_EQ(BlitLayout::intAt(bytes, 83), 70000);
    EXPECT_EQ(bytes.substr(95, 4), "BLUR");
    EXPECT_EQ(bytes.substr(99, 4), "GLOW");
    // The glow chunk's colour follows its four-byte tag, at 99 + 4.
    EXPECT_EQ(BlitLayout::floatAt(bytes, 103), 0.75f);
    EXPECT_EQ(bytes.substr(119, 4), "LSTK");
    EXPECT_EQ(bytes.substr(187, 4), "SSAO");
    EXPECT_EQ(bytes.substr(223, 4), "MOTB");
    EXPECT_EQ(bytes.substr(227, 4), "RADB");

    // Read into a second chain: the same bytes come back, and the variant follows.
    Ref<BlitEngine> copy(new BlitEngine());
    ASSERT_TRUE(copy->init("hos_gradient", WIDTH, HEIGHT));
    std::istringstream stream(bytes);
    ASSERT_TRUE(copy->read(stream));
    EXPECT_EQ(written(*copy), bytes);
    // Switches 2 and 4 are on, light streaks and depth of field, so the variant is 6, as in the
    // frame cases.
    EXPECT_EQ(copy->variant(), 6);
    EXPECT_EQ(copy->ssao->giScale, 3.0f);
    // 70000 comes back unchanged after the round trip.
    EXPECT_EQ(copy->passCounts[4], 70000);
}

TEST_F(PostEngines, ABadBlitChunkKeepsWhatItMust)
{
    startChain();
    // Bytes 60 + 4 and 60 + 1 are the depth-of-field and glow switches.
    std::string good = written(*chain);
    // Depth of field on and the glow switch on in the stream.
    good[64] = 1;
    good[61] = 1;
    // Taken after editing the copy, so it still holds the chain's unchanged defaults.
    const std::string defaults = written(*chain);

    // A wrong tag, or a chunk cut inside its fields: nothing changes.
    for (std::string bad : {std::string("BLIX") + good.substr(4), good.substr(0, 60)}) {
        std::istringstream stream(bad);
        EXPECT_FALSE(chain->read(stream));
        EXPECT_EQ(written(*chain), defaults);
        EXPECT_EQ(chain->variant(), 0);
    }

    // A failing engine chunk: the fields before it keep their new values, the
    // variant stays.
    std::string badGlow = good;
    // Byte 99 is the first letter of the GLOW tag, so the engine chunk after the BLIT fields
    // fails.
    badGlow[99] = 'g';
    std::istringstream stream(badGlow);
    EXPECT_FALSE(chain->read(stream));
    EXPECT_TRUE(chain->effects[BlitEngine::EffectDepthOfField]);
    EXPECT_TRUE(chain->effects[BlitEngine::EffectGlow]);
    // The switches read before the failure are kept, but the variant is not recomputed.
    EXPECT_EQ(chain->variant(), 0);

    // The good one selects a depth-of-field composite.
    std::istringstream goodStream(good);
    EXPECT_TRUE(chain->read(goodStream));
    // Depth of field with glow on gives 6, the depth-of-field-glow composite.
    EXPECT_EQ(chain->variant(), 6);
}

TEST_F(PostEngines, ReadingOrWritingBeforeInitIsRefused)
{
    Ref<BlitEngine> blit(new BlitEngine());
    std::istringstream input("BLIT");
    std::ostringstream output;
    // Both read and write return false on a chain that was never initialised.
    EXPECT_FALSE(blit->read(input));
    EXPECT_FALSE(blit->write(output));
    EXPECT_TRUE(log.contains("BlitEngine::read: the post chain is not initialised"));
}

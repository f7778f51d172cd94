// The Device's state caches against the real driver: which calls each
// transition issues and in what order, and what GL holds afterwards.
#include "rend/Device.h"

#include "DeviceFixture.h"
#include "GLRecorder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Calls = std::vector<std::string>;

// Builds the text form of one recorded GL call, so expected lists compare as strings with what
// DeviceTrace and GLEWShim record. Arguments travel as doubles so that enums, integers and floats
// share one list, as in call("glEnablei", {GL_BLEND, 0}).
std::string call(const char* function, std::initializer_list<double> arguments)
{
    return callText(function, arguments);
}

// Turns blending on for draw buffer 0 only (mask bit 0) with source-alpha factors. The alpha
// factors stay at zero, so the Device sends glBlendFunc for this state, as the transition cases
// show.
BlendState alphaBlend()
{
    BlendState s;
    s.enabled = true;
    s.bufferMask = 0x1;
    s.srcRGB = BlendSrcAlpha;
    s.dstRGB = BlendOneMinusSrcAlpha;
    return s;
}

// Turns blending on for all four draw buffers (mask 0xF). dstAlpha is not zero, which makes the
// Device send glBlendFuncSeparate with all four factors.
BlendState additiveSeparate()
{
    BlendState s;
    s.enabled = true;
    s.bufferMask = 0xF;
    s.srcRGB = BlendOne;
    s.dstRGB = BlendOne;
    s.srcAlpha = BlendZero;
    s.dstAlpha = BlendOne;
    return s;
}

// Sets a LEQUAL depth test and a stencil test that passes where the stored value equals 1 under
// mask 0xFF. stencilFail, depthFail and depthPass fill glStencilOp's three arguments in that
// order: REPLACE, KEEP, INCR_WRAP.
DepthStencilState stencilled()
{
    DepthStencilState s;
    s.depthTest = true;
    s.depthFunction = CompareLequal;
    s.stencilTest = true;
    s.stencilReference = 1;
    s.stencilMask = 0xFF;
    s.stencilFunction = CompareEqual;
    s.stencilFail = StencilReplace;
    s.depthFail = StencilKeep;
    s.depthPass = StencilIncrementWrap;
    return s;
}

// Turns polygon offset on in line mode with factor 2 and units 4. Every other rasterizer field
// keeps its default.
RasterizerState offsetLines()
{
    RasterizerState s;
    s.polygonOffset = true;
    s.polygonOffsetMode = OffsetLine;
    s.offsetFactor = 2.0f;
    s.offsetUnits = 4.0f;
    return s;
}

// Uses the fixture's default profile, which the core-context test below relies on to refuse wide
// lines and the vertex and fragment clamps.
class DeviceState : public DeviceFixture {};

// A compatibility context, where wide lines and every colour clamp exist.
class DeviceStateCompatibility : public DeviceFixture {
protected:
    // The profile is set in the constructor, which gtest runs before SetUp.
    DeviceStateCompatibility() { profile = GLTestContext::Compatibility; }
};

// GL's answers for the fields it can report.
void expectGLHolds(const BlendState& b, const DepthStencilState& d, const RasterizerState& r, const char* where)
{
    // Queries GL for each field it can report and compares it with the given records. Callers pass
    // both a Device's caches and the states just applied. Blend factors and the depth function are
    // compared only while their test is on, because the Device leaves them alone while it is off.
    // Point size and line width allow a tenth, the margin within which the Device treats sizes as
    // unchanged.
    SCOPED_TRACE(where);
    GLint value = 0;
    EXPECT_EQ(glIsEnabled(GL_BLEND), GLboolean(b.enabled)) << "blend";
    // Blending reaches the draw buffers of the mask, every one for an empty mask.
    for (GLuint i = 0; i < 4; ++i) {
        // For example, blending enabled with mask 0x5 expects buffers 0 and 2 on and buffers 1 and
        // 3 off, while mask 0 expects all four on.
        const bool blends = b.enabled && (b.bufferMask == 0 || (b.bufferMask >> i) & 1);
        EXPECT_EQ(glIsEnabledi(GL_BLEND, i), GLboolean(blends)) << "draw buffer " << i;
    }
    if (b.enabled) {
        glGetIntegerv(GL_BLEND_SRC_RGB, &value);
        EXPECT_EQ(GLenum(value), blendFactorEnum(b.srcRGB));
        glGetIntegerv(GL_BLEND_DST_RGB, &value);
        EXPECT_EQ(GLenum(value), blendFactorEnum(b.dstRGB));
        // glBlendFunc sets the alpha factors to the colour ones.
        const bool separate = b.srcAlpha != 0 || b.dstAlpha != 0;
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
        EXPECT_EQ(GLenum(value), blendFactorEnum(separate ? b.srcAlpha : b.srcRGB));
        glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
        EXPECT_EQ(GLenum(value), blendFactorEnum(separate ? b.dstAlpha : b.dstRGB));
    }
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mask[i], GLboolean(b.colorMask[i])) << "colour mask " << i;

    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GLboolean(d.depthTest));
    if (d.depthTest) {
        glGetIntegerv(GL_DEPTH_FUNC, &value);
        EXPECT_EQ(GLenum(value), compareFunctionEnum(d.depthFunction));
    }
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(depthWrite, GLboolean(d.depthWrite));
    EXPECT_EQ(glIsEnabled(GL_DEPTH_CLAMP), GLboolean(d.depthClamp));
    EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GLboolean(d.stencilTest));
    if (d.stencilTest) {
        GLint writeMask = 0, valueMask = 0, reference = 0, function = 0, fail = 0, depthFail = 0, pass = 0;
        glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &valueMask);
        glGetIntegerv(GL_STENCIL_REF, &reference);
        glGetIntegerv(GL_STENCIL_FUNC, &function);
        glGetIntegerv(GL_STENCIL_FAIL, &fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &pass);
        // The Device uses stencilMask as both the write mask and the compare mask, so both GL
        // values must equal it.
        EXPECT_EQ(uint32_t(writeMask), d.stencilMask);
        EXPECT_EQ(uint32_t(valueMask), d.stencilMask);
        EXPECT_EQ(reference, d.stencilReference);
        EXPECT_EQ(GLenum(function), compareFunctionEnum(d.stencilFunction));
        EXPECT_EQ(GLenum(fail), stencilOperationEnum(d.stencilFail));
        EXPECT_EQ(GLenum(depthFail), stencilOperationEnum(d.depthFail));
        EXPECT_EQ(GLenum(pass), stencilOperationEnum(d.depthPass));
    }

    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GLboolean(r.cullEnabled));
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(GLenum(value), frontFaceEnum(r.frontFace));
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(GLenum(value), cullFaceEnum(r.cullFace));
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GLboolean(r.scissorTest));
    float size = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_NEAR(size, r.pointSize, 0.1f + 1e-6f);
    glGetFloatv(GL_LINE_WIDTH, &size);
    EXPECT_NEAR(size, r.lineWidth, 0.1f + 1e-6f);
    // When the offset is on, exactly the chosen mode is enabled; when it is off, no mode is.
    for (int mode = 0; mode < PolygonOffsetModeCount; ++mode)
        EXPECT_EQ(glIsEnabled(polygonOffsetModeEnum(mode)), GLboolean(r.polygonOffset && r.polygonOffsetMode == mode))
            << "offset mode " << mode;
    if (r.polygonOffset) {
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &size);
        EXPECT_EQ(size, r.offsetFactor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &size);
        EXPECT_EQ(size, r.offsetUnits);
    }
}

} // namespace

// Checks the records' default values and the index-to-enum tables the Device uses. For example,
// the default equation index 1 maps to GL_MIN through blendEquationEnum.
TEST(DeviceStateRecords, DefaultsAndTables)
{
    BlendState b;
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.equation, 1);
    EXPECT_EQ(b.srcRGB + b.srcAlpha + b.dstRGB + b.dstAlpha, 0);
    EXPECT_TRUE(b.colorMask[0] && b.colorMask[1] && b.colorMask[2] && b.colorMask[3]);
    EXPECT_EQ(b.bufferMask, 0u);

    DepthStencilState d;
    EXPECT_FALSE(d.depthTest);
    EXPECT_TRUE(d.depthWrite);
    EXPECT_FALSE(d.depthClamp);
    EXPECT_EQ(d.depthNear, 0.0f);
    EXPECT_EQ(d.depthFar, 1.0f);
    EXPECT_EQ(compareFunctionEnum(d.depthFunction), GLenum(GL_LESS));
    EXPECT_FALSE(d.stencilTest);
    EXPECT_EQ(d.stencilReference, 0);
    EXPECT_EQ(d.stencilMask, 0xFFFFFFFFu);
    EXPECT_EQ(compareFunctionEnum(d.stencilFunction), GLenum(GL_ALWAYS));
    EXPECT_EQ(stencilOperationEnum(d.stencilFail), GLenum(GL_KEEP));
    EXPECT_EQ(stencilOperationEnum(d.depthFail), GLenum(GL_KEEP));
    EXPECT_EQ(stencilOperationEnum(d.depthPass), GLenum(GL_KEEP));

    RasterizerState r;
    EXPECT_EQ(r.pointSize, 1.0f);
    EXPECT_EQ(r.lineWidth, 1.0f);
    EXPECT_TRUE(r.cullEnabled);
    EXPECT_EQ(frontFaceEnum(r.frontFace), GLenum(GL_CCW));
    EXPECT_EQ(cullFaceEnum(r.cullFace), GLenum(GL_BACK));
    EXPECT_FALSE(r.scissorTest);
    // All three clamps default to on in the record, although GL starts otherwise, as the next test
    // shows.
    EXPECT_TRUE(r.clampFragmentColor && r.clampVertexColor && r.clampReadColor);
    EXPECT_FALSE(r.polygonOffset);
    EXPECT_EQ(polygonOffsetModeEnum(r.polygonOffsetMode), GLenum(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(r.offsetFactor, 0.0f);
    EXPECT_EQ(r.offsetUnits, 0.0f);

    struct Row {
        // A table maps an int index to a GL enum, and `expected` lists the enum for each index
        // from 0 upward.
        GLenum (*table)(int);
        std::vector<GLenum> expected;
    };
    // primitiveEnum is expected to map each index to the same number.
    const Row rows[] = {
        {blendFactorEnum,
         {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_COLOR,
          GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR}},
        {blendEquationEnum, {GL_FUNC_ADD, GL_MIN, GL_MAX, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT}},
        {stencilOperationEnum,
         {GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP}},
        {frontFaceEnum, {GL_CW, GL_CCW}},
        {cullFaceEnum, {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK}},
        {polygonOffsetModeEnum, {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}},
        {primitiveEnum, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    // Each table is checked at every index and then one step past each end.
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_EQ(row.table(int(i)), row.expected[i]) << "index " << i;
        // Outside the table: an enum GL refuses, never a read past the end.
        EXPECT_EQ(row.table(int(row.expected.size())), OUTSIDE_TABLE);
        EXPECT_EQ(row.table(-1), OUTSIDE_TABLE);
    }
}

TEST_F(DeviceState, StartsWithGLMatchingItsCache)
{
    // expectGLHolds reads no colour clamp, so the clamp difference described below does not make
    // it fail.
    expectGLHolds(device->blendCache(), device->depthStencilCache(), device->rasterizerCache(), "after construction");
    // The one known difference: GL starts with fragment and read colour
    // clamping at FIXED_ONLY while the cache says on.
    GLint clamp = 0;
    glGetIntegerv(GL_CLAMP_READ_COLOR, &clamp);
    EXPECT_EQ(GLenum(clamp), GLenum(GL_FIXED_ONLY));
    // The caches at construction equal default-constructed records, which is why setting the
    // defaults sends nothing in the next test.
    EXPECT_EQ(device->blendCache(), BlendState());
    EXPECT_EQ(device->depthStencilCache(), DepthStencilState());
    EXPECT_EQ(device->rasterizerCache(), RasterizerState());
}

TEST_F(DeviceState, DefaultStatesAfterConstructionIssueNothing)
{
    // The trace records the Device's GL calls from here on. The frame call counts must stay
    // unchanged as well.
    DeviceTrace trace(*device);
    const GLCallCounts before = device->callCounter().frame();
    device->setBlendState(BlendState());
    device->setDepthStencilState(DepthStencilState());
    device->setRasterizerState(RasterizerState());
    EXPECT_EQ(trace.take(), Calls{});
    EXPECT_EQ(device->callCounter().frame(), before);
}

// The cases share one Device and run in order, so each starts from the state the previous case
// left. Every case therefore differs from its predecessor, the first application must send calls,
// and the identical second application must send none.
TEST_F(DeviceState, SameStateTwiceIssuesCallsOnlyTheFirstTime)
{
    DepthStencilState clampedFar;
    clampedFar.depthClamp = true;
    clampedFar.depthNear = 0.25f;
    RasterizerState everything = offsetLines();
    // Polygon offset is turned off because an offset that is on is sent again on every set, which
    // would give the second application calls.
    everything.polygonOffset = false;
    everything.cullEnabled = false;
    everything.frontFace = FrontClockwise;
    everything.cullFace = CullFrontAndBack;
    everything.scissorTest = true;
    everything.pointSize = 4.0f;
    // A size of 4 and a width of 0.5 differ from the default 1 by more than the tenth within which
    // sizes count as equal.
    everything.lineWidth = 0.5f;
    everything.clampFragmentColor = false;
    everything.clampReadColor = false;
    BlendState masked = additiveSeparate();
    masked.equation = BlendAdd;
    masked.colorMask[3] = false;

    const std::pair<const char*, std::function<void()>> cases[] = {
        {"alpha blend", [&] { device->setBlendState(alphaBlend()); }},
        {"separate blend, equation, colour mask", [&] { device->setBlendState(masked); }},
        {"blend off with a buffer mask", [&] { BlendState s; s.bufferMask = 0x6; device->setBlendState(s); }},
        {"depth and stencil", [&] { device->setDepthStencilState(stencilled()); }},
        {"depth clamp", [&] { device->setDepthStencilState(clampedFar); }},
        {"rasterizer fields", [&] { device->setRasterizerState(everything); }},
    };
    for (const auto& [name, apply] : cases) {
        SCOPED_TRACE(name);
        DeviceTrace trace(*device);
        apply();
        EXPECT_FALSE(trace.take().empty());
        apply();
        // take returns only the calls recorded since the previous take, so this sees just the
        // second application.
        EXPECT_EQ(trace.take(), Calls{});
    }
}

// Each case builds a fresh Device, runs `before` without tracing, then traces `apply` and compares
// the exact call list, order included. The *With helpers start from a default-constructed record,
// change it, and set it.
TEST_F(DeviceState, TransitionsIssueTheirCallsInOrder)
{
    struct Case {
        const char* name;
        std::function<void(Device&)> before;
        std::function<void(Device&)> apply;
        Calls expected;
    };
    auto blendWith = [](std::function<void(BlendState&)> change) {
        return [change](Device& d) { BlendState s; change(s); d.setBlendState(s); };
    };
    auto depthWith = [](std::function<void(DepthStencilState&)> change) {
        return [change](Device& d) { DepthStencilState s; change(s); d.setDepthStencilState(s); };
    };
    auto rasterWith = [](std::function<void(RasterizerState&)> change) {
        return [change](Device& d) { RasterizerState s; change(s); d.setRasterizerState(s); };
    };
    auto nothing = [](Device&) {};

    // In the first case, masks 0x5 and 0x6 differ in bits 0x3, so buffer 0 is disabled and buffer
    // 1 enabled. Buffer 2 is on in both masks and gets no call.
    const Case cases[] = {
        {"per-buffer enables for the differing bits only",
         blendWith([](BlendState& s) { s = alphaBlend(); s.bufferMask = 0x5; }),
         blendWith([](BlendState& s) { s = alphaBlend(); s.bufferMask = 0x6; }),
         {call("glDisablei", {GL_BLEND, 0}), call("glEnablei", {GL_BLEND, 1})}},
        {"a mask while blending is off sends nothing", blendWith([](BlendState& s) { s.bufferMask = 0x5; }),
         blendWith([](BlendState& s) { s.bufferMask = 0x6; }), {}},
        {"zero alpha factors: glBlendFunc after the buffer's enable", nothing,
         [](Device& d) { d.setBlendState(alphaBlend()); },
         {call("glEnablei", {GL_BLEND, 0}), call("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA})}},
        {"a non-zero alpha factor: glBlendFuncSeparate", [](Device& d) { d.setBlendState(alphaBlend()); },
         blendWith([](BlendState& s) { s = alphaBlend(); s.dstAlpha = BlendOne; }),
         {call("glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE})}},
        {"factors equal to the cache are not sent again", [](Device& d) { d.setBlendState(alphaBlend()); },
         blendWith([](BlendState& s) { s = alphaBlend(); s.colorMask[1] = false; }),
         {call("glColorMask", {1, 0, 1, 1})}},
        {"blend off leaves the factors alone", [](Device& d) { d.setBlendState(alphaBlend()); },
         blendWith([](BlendState& s) { s.bufferMask = 0x1; s.srcRGB = BlendOne; }), {call("glDisable", {GL_BLEND})}},
        {"equation sent while blending is off", nothing, blendWith([](BlendState& s) { s.equation = BlendAdd; }),
         {call("glBlendEquation", {GL_FUNC_ADD})}},
        {"buffers, factors, equation, colour mask", nothing,
         blendWith([](BlendState& s) {
             // Mask 0x2 enables only buffer 1. The non-zero dstAlpha selects glBlendFuncSeparate,
             // the equation follows, and then the colour mask with red off.
             s = additiveSeparate();
             s.bufferMask = 0x2;
             s.equation = BlendReverseSubtract;
             s.colorMask[0] = false;
         }),
         {call("glEnablei", {GL_BLEND, 1}), call("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ZERO, GL_ONE}),
          call("glBlendEquation", {GL_FUNC_REVERSE_SUBTRACT}), call("glColorMask", {0, 1, 1, 1})}},
        {"depth test on, then its function", nothing,
         depthWith([](DepthStencilState& s) { s.depthTest = true; s.depthFunction = CompareGreater; }),
         {call("glEnable", {GL_DEPTH_TEST}), call("glDepthFunc", {GL_GREATER})}},
        {"depth test on with the cached function", nothing, depthWith([](DepthStencilState& s) { s.depthTest = true; }),
         {call("glEnable", {GL_DEPTH_TEST})}},
        {"depth test off keeps the cached function",
         depthWith([](DepthStencilState& s) { s.depthTest = true; s.depthFunction = CompareGreater; }),
         [](Device& d) {
             // The function change in `off` is not sent while the test is off, so the cache keeps
             // GREATER. Turning the test back on with GREATER then needs only glEnable.
             DepthStencilState off;
             off.depthFunction = CompareEqual;
             d.setDepthStencilState(off);
             DepthStencilState on;
             on.depthTest = true;
             on.depthFunction = CompareGreater;
             d.setDepthStencilState(on);
         },
         {call("glDisable", {GL_DEPTH_TEST}), call("glEnable", {GL_DEPTH_TEST})}},
        {"depth write", nothing, depthWith([](DepthStencilState& s) { s.depthWrite = false; }),
         {call("glDepthMask", {0})}},
        {"depth clamp on sends the ordered range", nothing,
         depthWith([](DepthStencilState& s) { s.depthClamp = true; s.depthNear = 0.75f; s.depthFar = 0.25f; }),
         {call("glEnable", {GL_DEPTH_CLAMP}), call("glDepthRange", {0.25, 0.75})}},
        {"a new range under a clamp already on is not sent",
         depthWith([](DepthStencilState& s) { s.depthClamp = true; }),
         depthWith([](DepthStencilState& s) { s.depthClamp = true; s.depthNear = 0.5f; }), {}},
        {"depth clamp off sends no range", depthWith([](DepthStencilState& s) { s.depthClamp = true; }),
         depthWith([](DepthStencilState& s) { s.depthNear = 0.5f; }), {call("glDisable", {GL_DEPTH_CLAMP})}},
        {"stencil on: ops, write mask, then function", nothing,
         depthWith([](DepthStencilState& s) { s = stencilled(); s.depthTest = false; }),
         {call("glEnable", {GL_STENCIL_TEST}), call("glStencilOp", {GL_REPLACE, GL_KEEP, GL_INCR_WRAP}),
          call("glStencilMask", {0xFF}), call("glStencilFunc", {GL_EQUAL, 1, 0xFF})}},
        {"a new mask reaches the write mask first, then the compare mask",
         [](Device& d) { d.setDepthStencilState(stencilled()); },
         depthWith([](DepthStencilState& s) { s = stencilled(); s.stencilMask = 0x0F; }),
         {call("glStencilMask", {0x0F}), call("glStencilFunc", {GL_EQUAL, 1, 0x0F})}},
        {"a new reference sends the function only", [](Device& d) { d.setDepthStencilState(stencilled()); },
         depthWith([](DepthStencilState& s) { s = stencilled(); s.stencilReference = 2; }),
         {call("glStencilFunc", {GL_EQUAL, 2, 0xFF})}},
        {"stencil off, and the write mask back for the clears", [](Device& d) { d.setDepthStencilState(stencilled()); },
         depthWith([](DepthStencilState& s) { s.depthTest = true; s.depthFunction = CompareLequal; }),
         {call("glDisable", {GL_STENCIL_TEST}), call("glStencilMask", {0xFFFFFFFFu})}},
        {"faces are sent while culling is off", nothing,
         rasterWith([](RasterizerState& s) {
             // Front face and cull face are still sent, after the glDisable, in the same set that
             // turns culling off.
             s.cullEnabled = false;
             s.frontFace = FrontClockwise;
             s.cullFace = CullFront;
         }),
         {call("glDisable", {GL_CULL_FACE}), call("glFrontFace", {GL_CW}), call("glCullFace", {GL_FRONT})}},
        {"scissor, point size, line width", nothing,
         rasterWith([](RasterizerState& s) {
             // Point size 3 and width 0.5 both differ from 1 by more than a tenth. On this profile
             // a width at or below one is sent.
             s.scissorTest = true;
             s.pointSize = 3.0f;
             s.lineWidth = 0.5f;
         }),
         {call("glEnable", {GL_SCISSOR_TEST}), call("glPointSize", {3}), call("glLineWidth", {0.5})}},
        {"a point size within a tenth is the same size", nothing,
         rasterWith([](RasterizerState& s) { s.pointSize = 1.05f; s.lineWidth = 0.95f; }), {}},
        {"a point size a fifth away is sent", nothing, rasterWith([](RasterizerState& s) { s.pointSize = 1.2f; }),
         {call("glPointSize", {1.2f})}},
        {"a core context has the read clamp only", nothing,
         rasterWith([](RasterizerState& s) {
             // On this profile only the read clamp is sent, not the fragment and vertex clamps, as
             // the core-context test below also shows.
             s.clampFragmentColor = false;
             s.clampVertexColor = false;
             s.clampReadColor = false;
         }),
         {call("glClampColor", {GL_CLAMP_READ_COLOR, GL_FALSE})}},
        {"one clamp back on", rasterWith([](RasterizerState& s) { s.clampReadColor = false; }),
         rasterWith([](RasterizerState&) {}), {call("glClampColor", {GL_CLAMP_READ_COLOR, GL_TRUE})}},
        {"polygon offset on twice with the same mode sends both times",
         [](Device& d) { d.setRasterizerState(offsetLines()); }, [](Device& d) { d.setRasterizerState(offsetLines()); },
         {call("glEnable", {GL_POLYGON_OFFSET_LINE}), call("glPolygonOffset", {2, 4})}},
        {"a new offset mode turns the old one off first", [](Device& d) { d.setRasterizerState(offsetLines()); },
         rasterWith([](RasterizerState& s) { s = offsetLines(); s.polygonOffsetMode = OffsetPoint; }),
         {call("glDisable", {GL_POLYGON_OFFSET_LINE}), call("glEnable", {GL_POLYGON_OFFSET_POINT}),
          call("glPolygonOffset", {2, 4})}},
        {"polygon offset off disables the cached mode", [](Device& d) { d.setRasterizerState(offsetLines()); },
         rasterWith([](RasterizerState& s) { s.polygonOffsetMode = OffsetFill; }),
         {call("glDisable", {GL_POLYGON_OFFSET_LINE})}},
        {"program point size on and again", nothing,
         [](Device& d) { d.programPointSize(true); d.programPointSize(true); },
         {call("glEnable", {GL_PROGRAM_POINT_SIZE})}},
        {"rasterizer discard is sent every time", nothing,
         [](Device& d) { d.setRasterizerDiscard(false); d.setRasterizerDiscard(false); },
         {call("glDisable", {GL_RASTERIZER_DISCARD}), call("glDisable", {GL_RASTERIZER_DISCARD})}},
    };

    // Further examples from the table follow. A near of 0.75 and a far of 0.25 reach glDepthRange
    // as (0.25, 0.75). A point size of 1.05 is within a tenth of 1 and sends nothing, while 1.2 is
    // sent. Turning stencil off also restores the write mask to 0xFFFFFFFF. Rasterizer discard is
    // sent on every call, but program point size only on a change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Device per case starts its caches at the construction defaults, whatever earlier
        // cases set.
        Ref<Device> fresh = new Device();
        c.before(*fresh);
        // The trace starts after `before`, so only the calls of `apply` are compared.
        DeviceTrace trace(*fresh);
        c.apply(*fresh);
        EXPECT_EQ(trace.take(), c.expected);
    }
}

// Applies six full steps twice, first through the caches and then with every state sent, and reads
// GL back after each step. Both passes use one Device, so the second pass starts from the state
// the first pass ended in.
TEST_F(DeviceState, GLHoldsEveryStateAfterEachTransition)
{
    BlendState noBlendMasked;
    noBlendMasked.colorMask[2] = false;
    // Blending is off but has a buffer mask, and blue writes are masked, so expectGLHolds expects
    // no draw buffer to blend.
    noBlendMasked.bufferMask = 0x3;
    DepthStencilState clamped;
    clamped.depthClamp = true;
    clamped.depthWrite = false;
    clamped.depthTest = true;
    clamped.depthFunction = CompareAlways;
    DepthStencilState stencilNewMask = stencilled();
    // Only the stencil mask differs from stencilled(), so both the write mask and the compare mask
    // must be sent again.
    stencilNewMask.stencilMask = 0x3C;
    RasterizerState frontCulled;
    frontCulled.cullFace = CullFront;
    frontCulled.frontFace = FrontClockwise;
    frontCulled.scissorTest = true;
    frontCulled.pointSize = 6.0f;
    frontCulled.lineWidth = 0.5f;

    struct Step {
        BlendState b;
        DepthStencilState d;
        RasterizerState r;
    };
    const Step steps[] = {
        {alphaBlend(), stencilled(), offsetLines()},
        {additiveSeparate(), clamped, frontCulled},
        {noBlendMasked, stencilNewMask, RasterizerState()},
        {alphaBlend(), DepthStencilState(), offsetLines()},
        {BlendState(), stencilled(), frontCulled},
        {BlendState(), DepthStencilState(), RasterizerState()},
    };
    for (bool everyState : {false, true}) {
        device->setSendEveryState(everyState);
        int index = 0;
        for (const Step& step : steps) {
            device->setBlendState(step.b);
            device->setDepthStencilState(step.d);
            device->setRasterizerState(step.r);
            const std::string where = std::string(everyState ? "every state, " : "cached, ") + "step " +
                                      std::to_string(index++);
            expectGLHolds(step.b, step.d, step.r, where.c_str());
        }
    }
    // The range of a clamp that turned on is in GL, ordered.
    device->setDepthStencilState(DepthStencilState());
    DepthStencilState reversed;
    reversed.depthClamp = true;
    reversed.depthNear = 0.9f;
    reversed.depthFar = 0.2f;
    // Back in caching mode, the range reaches GL through the turn-on path, so 0.9 and 0.2 arrive
    // ordered as 0.2 and 0.9.
    device->setSendEveryState(false);
    device->setDepthStencilState(reversed);
    float range[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_NEAR(range[0], 0.2f, 1e-6f);
    EXPECT_NEAR(range[1], 0.9f, 1e-6f);
    // A turned-off read clamp is GL_FALSE, turned on again GL_TRUE.
    RasterizerState unclamped;
    unclamped.clampReadColor = false;
    // Only the read clamp is queried, since this profile is the one whose Device sends the read
    // clamp alone.
    device->setRasterizerState(unclamped);
    GLint clamp = -1;
    glGetIntegerv(GL_CLAMP_READ_COLOR, &clamp);
    EXPECT_EQ(clamp, GL_FALSE);
    device->setRasterizerState(RasterizerState());
    glGetIntegerv(GL_CLAMP_READ_COLOR, &clamp);
    EXPECT_EQ(clamp, GL_TRUE);
}

// A state enabled with an empty buffer mask is logged with the message checked below. GL_BLEND is
// still enabled and the requested factors are set.
TEST_F(DeviceState, EnablingBlendWithNoBufferLogsAndStillBlends)
{
    BlendState noBuffers = alphaBlend();
    noBuffers.bufferMask = 0;
    device->setBlendState(noBuffers);
    EXPECT_TRUE(log.contains("DETTE SKAL ALDRI SKJE MED BlendState!!!"));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    EXPECT_EQ(source, GL_SRC_ALPHA);

    // Only the switching on is reported, not every set.
    const size_t reported = log.lines().size();
    device->setBlendState(noBuffers);
    EXPECT_EQ(log.lines().size(), reported);
}

// With every state sent, the Device issues calls for every field it handles, even against an equal
// cache. The lists below give the full order for each record.
TEST_F(DeviceState, SendEveryStateSendsEveryFieldEachTime)
{
    device->setSendEveryState(true);
    DeviceTrace trace(*device);
    device->setBlendState(BlendState());
    const Calls first = trace.take();
    device->setBlendState(BlendState());
    EXPECT_EQ(trace.take(), first);
    // A default blend record sends glDisable, the equation GL_MIN from default index 1, and the
    // colour mask. No factors are sent while blending is off.
    EXPECT_EQ(first, (Calls{call("glDisable", {GL_BLEND}), call("glBlendEquation", {GL_MIN}),
                            call("glColorMask", {1, 1, 1, 1})}));

    device->setDepthStencilState(stencilled());
    // The order is depth test and function, depth mask, depth clamp, then stencil enable, ops,
    // write mask and function. No depth range is sent because the clamp stays off.
    EXPECT_EQ(trace.take(), (Calls{call("glEnable", {GL_DEPTH_TEST}), call("glDepthFunc", {GL_LEQUAL}),
                                   call("glDepthMask", {1}), call("glDisable", {GL_DEPTH_CLAMP}),
                                   call("glEnable", {GL_STENCIL_TEST}),
                                   call("glStencilOp", {GL_REPLACE, GL_KEEP, GL_INCR_WRAP}),
                                   call("glStencilMask", {0xFF}), call("glStencilFunc", {GL_EQUAL, 1, 0xFF})}));
    device->setRasterizerState(RasterizerState());
    // Only the read clamp appears, and the default record's polygon offset disables its fill mode.
    EXPECT_EQ(trace.take(),
              (Calls{call("glEnable", {GL_CULL_FACE}), call("glFrontFace", {GL_CCW}), call("glCullFace", {GL_BACK}),
                     call("glDisable", {GL_SCISSOR_TEST}), call("glPointSize", {1}), call("glLineWidth", {1}),
                     call("glClampColor", {GL_CLAMP_READ_COLOR, GL_TRUE}), call("glDisable", {GL_POLYGON_OFFSET_FILL})}));

    // Back to caching: the same state again sends nothing.
    device->setSendEveryState(false);
    // The caches were updated while every state was being sent, so these equal states now send
    // nothing.
    device->setRasterizerState(RasterizerState());
    device->setDepthStencilState(stencilled());
    EXPECT_EQ(trace.take(), Calls{});
}

// GLEWShim records what reaches the driver, and trace.only(GLEWShim::functions()) narrows the
// Device's own trace to the functions the shim wraps. Both must give the expected list.
TEST_F(DeviceState, TraceMatchesWhatTheDriverReceives)
{
    // The wrapped GLEW entry points see the driver's side of the calls; the
    // Device's own record of the same functions must agree with them.
    GLEWShim shim;
    DeviceTrace trace(*device);
    BlendState mixed = additiveSeparate();
    // Mask 0x9 has bits 0 and 3, hence the two glEnablei calls. Switching to alphaBlend (mask 0x1)
    // disables only buffer 3, and its equation index 1 sends GL_MIN.
    mixed.bufferMask = 0x9;
    mixed.equation = BlendMax;
    device->setBlendState(mixed);
    // A second identical set adds nothing to either record.
    device->setBlendState(mixed);
    device->setBlendState(alphaBlend());
    RasterizerState unclamped;
    unclamped.clampFragmentColor = false;
    unclamped.clampReadColor = false;
    device->setRasterizerState(unclamped);
    device->setRasterizerState(unclamped);
    device->setRasterizerState(RasterizerState());
    const float red[4] = {1, 0, 0, 1};
    // The clear reaches glClearBufferfv as buffer 0 followed by the four colour components.
    device->clearColorBuffer(0, red);

    const Calls expected = {
        call("glEnablei", {GL_BLEND, 0}),
        call("glEnablei", {GL_BLEND, 3}),
        call("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ZERO, GL_ONE}),
        call("glBlendEquation", {GL_MAX}),
        call("glDisablei", {GL_BLEND, 3}),
        call("glBlendEquation", {GL_MIN}),
        call("glClampColor", {GL_CLAMP_READ_COLOR, GL_FALSE}),
        call("glClampColor", {GL_CLAMP_READ_COLOR, GL_TRUE}),
        call("glClearBufferfv", {GL_COLOR, 0, 1, 0, 0, 1}),
    };
    EXPECT_EQ(GLEWShim::calls(), expected);
    EXPECT_EQ(trace.only(GLEWShim::functions()), expected);
}

// Indices past a table's end, or negative, map to OUTSIDE_TABLE, which GL refuses with
// GL_INVALID_ENUM. The three sets and the draw must each report one such error under their own
// method name, four in all.
TEST_F(DeviceState, IndicesOutsideTheTablesAreReportedByTheChecks)
{
    BlendState badFactor = alphaBlend();
    badFactor.srcRGB = BlendFactorCount;
    device->setBlendState(badFactor);
    DepthStencilState badOperation = stencilled();
    badOperation.depthPass = 42;
    device->setDepthStencilState(badOperation);
    RasterizerState badFace;
    badFace.cullFace = -1;
    device->setRasterizerState(badFace);
    device->drawArrays(PrimitiveCount, 0, 3);

    int reported = 0;
    for (const char* method : {"Device::setBlendState", "Device::setDepthStencilState",
                               "Device::setRasterizerState", "Device::drawArrays"}) {
        // The prefix matches how the checks write a report: module, method, then two spaces and
        // '+' before the line number.
        const std::string prefix = std::string("src/rend/Device ") + method + "  +";
        for (const std::string& line : log.lines())
            if (line.find(prefix) != std::string::npos && line.find("GL_INVALID_ENUM") != std::string::npos)
                ++reported;
    }
    EXPECT_EQ(reported, 4) << log.text();
    // The valid fields of the same states still reached GL.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    GLint reference = -1;
    glGetIntegerv(GL_STENCIL_REF, &reference);
    EXPECT_EQ(reference, 1);
}

// Blending is on for exactly the draw buffers of the mask (every buffer when
// the mask is empty), whatever came before, cached or sent in full.
TEST_F(DeviceState, BlendingIsOnForExactlyTheDrawBuffersOfTheMask)
{
    // Each step sets alphaBlend with the given enable and mask, then reads GL for draw buffers 0
    // to 7.
    struct Step {
        const char* name;
        bool enabled;
        unsigned mask;
        unsigned blending; // bit i: draw buffer i blends
    };
    // A blending value of 0xFF means all eight checked buffers blend, which is what an empty mask
    // must give.
    const Step steps[] = {
        {"off", false, 0x0, 0x00},
        {"mask 2 after off", true, 0x2, 0x02},
        {"mask 1, as the light pass blends", true, 0x1, 0x01},
        {"all four buffers", true, 0xF, 0x0F},
        {"no mask: every draw buffer", true, 0x0, 0xFF},
        {"mask 5 after every draw buffer", true, 0x5, 0x05},
        {"off with a mask", false, 0x6, 0x00},
        {"mask 8 after off with a mask", true, 0x8, 0x08},
        {"off again", false, 0x0, 0x00},
    };
    GLint drawBuffers = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    // At least eight draw buffers are needed because each step checks buffers 0 to 7.
    ASSERT_GE(drawBuffers, 8);
    // Both passes use one Device, so each step starts from what the previous step left. For
    // example, mask 5 after every buffer must turn buffers 1, 3 and 4 to 7 off.
    for (bool everyState : {false, true}) {
        device->setSendEveryState(everyState);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + (everyState ? ", every state sent" : ", cached"));
            BlendState s = alphaBlend();
            s.enabled = step.enabled;
            s.bufferMask = step.mask;
            device->setBlendState(s);
            for (GLuint i = 0; i < 8; ++i)
                EXPECT_EQ(glIsEnabledi(GL_BLEND, i), GLboolean((step.blending >> i) & 1)) << "draw buffer " << i;
        }
    }
}

// A forward-compatible core context refuses lines wider than one and the
// vertex and fragment colour clamps: the Device sends neither, and its cache
// holds what GL holds.
TEST_F(DeviceState, CallsACoreContextRefusesAreNotMade)
{
    // The Device records the driver's limits in driverFacts. On this context the widest line is 1
    // and the vertex and fragment clamps are absent, so only the read clamp is sent for this
    // record.
    RasterizerState wide;
    wide.lineWidth = 4.0f;
    wide.clampFragmentColor = false;
    wide.clampVertexColor = false;
    wide.clampReadColor = false;
    DeviceTrace trace(*device);
    device->setRasterizerState(wide);
    EXPECT_EQ(trace.only({"glLineWidth", "glClampColor"}),
              (Calls{call("glClampColor", {GL_CLAMP_READ_COLOR, GL_FALSE})}));
    // This cached set sends nothing, since the cache already holds what GL holds. The set with
    // every state sent then issues width 1 and the read clamp.
    device->setRasterizerState(wide);
    device->setSendEveryState(true);
    device->setRasterizerState(wide);
    EXPECT_EQ(trace.only({"glLineWidth", "glClampColor"}),
              (Calls{call("glClampColor", {GL_CLAMP_READ_COLOR, GL_FALSE}), call("glLineWidth", {1}),
                     call("glClampColor", {GL_CLAMP_READ_COLOR, GL_FALSE})}));
    // Nothing is logged, because calls the context refuses are never made and raise no GL error.
    EXPECT_TRUE(log.lines().empty()) << log.text();

    float width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    // The cache holds width 1 and the two unsent clamps on, matching GL rather than the requested
    // record.
    EXPECT_EQ(device->rasterizerCache().lineWidth, 1.0f);
    EXPECT_TRUE(device->rasterizerCache().clampFragmentColor);
    EXPECT_TRUE(device->rasterizerCache().clampVertexColor);
    EXPECT_FALSE(device->rasterizerCache().clampReadColor);
    EXPECT_EQ(device->driverFacts().widestLine, 1.0f);
    EXPECT_FALSE(device->driverFacts().vertexAndFragmentClamps);
}

// An older driver's context takes wide lines and all three clamps, in the
// order fragment, vertex, read.
TEST_F(DeviceStateCompatibility, WideLinesAndEveryClampReachTheDriver)
{
    // This driver takes lines of width 4 and has all three clamps, so the requested record is sent
    // as it is and the cache equals it afterwards.
    EXPECT_GE(device->driverFacts().widestLine, 4.0f);
    EXPECT_TRUE(device->driverFacts().vertexAndFragmentClamps);
    RasterizerState wide;
    wide.lineWidth = 4.0f;
    wide.clampFragmentColor = false;
    wide.clampVertexColor = false;
    wide.clampReadColor = false;
    DeviceTrace trace(*device);
    device->setRasterizerState(wide);
    EXPECT_EQ(trace.only({"glLineWidth", "glClampColor"}),
              (Calls{call("glLineWidth", {4}), call("glClampColor", {GL_CLAMP_FRAGMENT_COLOR, GL_FALSE}),
                     call("glClampColor", {GL_CLAMP_VERTEX_COLOR, GL_FALSE}),
                     call("glClampColor", {GL_CLAMP_READ_COLOR, GL_FALSE})}));
    float width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 4.0f);
    for (GLenum clamp : {GL_CLAMP_FRAGMENT_COLOR, GL_CLAMP_VERTEX_COLOR, GL_CLAMP_READ_COLOR}) {
        GLint value = -1;
        glGetIntegerv(clamp, &value);
        EXPECT_EQ(value, GL_FALSE) << clamp;
    }
    EXPECT_EQ(device->rasterizerCache(), wide);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

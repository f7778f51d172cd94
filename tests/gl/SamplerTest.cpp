// Sampler objects against the real driver: defaults, every field sent, unit
// binding and deletion.
#include "rend/Sampler.h"
#include "rend/Texture.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the parameter names sent to sampler objects, in order, and
// passes each call on to the driver.
std::vector<GLenum> sentParameters;
// These hold the real entry points taken before the GLEW pointers are replaced. The recorders
// forward to them, and the test puts them back afterwards.
PFNGLSAMPLERPARAMETERIPROC driverParameteri;
PFNGLSAMPLERPARAMETERFPROC driverParameterf;
PFNGLSAMPLERPARAMETERFVPROC driverParameterfv;

// Each recorder appends the parameter name before forwarding, so the driver still receives the
// value. The later read-backs therefore see the real state.
void GLAPIENTRY recordParameteri(GLuint sampler, GLenum name, GLint value)
{
    sentParameters.push_back(name);
    driverParameteri(sampler, name, value);
}
void GLAPIENTRY recordParameterf(GLuint sampler, GLenum name, GLfloat value)
{
    sentParameters.push_back(name);
    driverParameterf(sampler, name, value);
}
void GLAPIENTRY recordParameterfv(GLuint sampler, GLenum name, const GLfloat* values)
{
    sentParameters.push_back(name);
    driverParameterfv(sampler, name, values);
}

GLint samplerParameter(GLuint sampler, GLenum name)
{
    // Starts at -1, so a query that writes nothing shows up as -1 rather than as a plausible enum.
    GLint value = -1;
    glGetSamplerParameteriv(sampler, name, &value);
    return value;
}

float samplerParameterf(GLuint sampler, GLenum name)
{
    float value = -1.0f;
    glGetSamplerParameterfv(sampler, name, &value);
    return value;
}

} // namespace

// Needs no GL context: only the default field values of the state are checked.
TEST(SamplerState, Defaults)
{
    SamplerState state;
    EXPECT_EQ(state.magFilter, FilterLinear);
    EXPECT_EQ(state.minFilter, FilterLinear);
    EXPECT_EQ(state.wrapS, WrapRepeat);
    EXPECT_EQ(state.wrapT, WrapRepeat);
    EXPECT_EQ(state.wrapR, WrapRepeat);
    EXPECT_EQ(state.compareMode, CompareModeNone);
    EXPECT_EQ(state.compareFunction, CompareLequal);
    EXPECT_EQ(state.minLod, -1000.0f);
    EXPECT_EQ(state.maxLod, 1000.0f);
    EXPECT_EQ(state.lodBias, 0.0f);
    for (float c : state.borderColor)
        EXPECT_EQ(c, 0.0f);
}

TEST(Sampler, EveryFieldReachesGL)
{
    GLTestContext ctx;
    ASSERT_TRUE(ctx.ready());
    TestLog log;
    Sampler sampler;
    sampler.create();
    ASSERT_TRUE(glIsSampler(sampler.handle()));

    SamplerState state;
    state.magFilter = FilterNearest;
    state.minFilter = FilterLinearMipmapNearest;
    state.wrapS = WrapEdge;
    state.wrapT = WrapBorder;
    state.wrapR = WrapMirroredRepeat;
    state.compareMode = CompareModeRef;
    state.compareFunction = CompareGreater;
    state.minLod = -2.5f;
    state.maxLod = 7.0f;
    state.lodBias = 0.75f;
    state.borderColor[0] = 0.25f;
    state.borderColor[3] = 1.0f;
    // setSamplerState both keeps the state, which state() returns, and sends it to the GL object.
    // The checks below read each field back from the driver, not from the copy.
    sampler.setSamplerState(state);
    EXPECT_EQ(sampler.state().compareFunction, CompareGreater);

    const GLuint name = sampler.handle();
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_WRAP_R), GL_MIRRORED_REPEAT);
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_COMPARE_FUNC), GL_GREATER);
    EXPECT_EQ(samplerParameterf(name, GL_TEXTURE_MIN_LOD), -2.5f);
    EXPECT_EQ(samplerParameterf(name, GL_TEXTURE_MAX_LOD), 7.0f);
    EXPECT_EQ(samplerParameterf(name, GL_TEXTURE_LOD_BIAS), 0.75f);
    // Only components 0 and 3 were set. The array is zeroed, so a short read cannot pass by
    // chance.
    float border[4] = {};
    glGetSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(border[0], 0.25f);
    EXPECT_EQ(border[3], 1.0f);

    // Applying the defaults puts every field back: nothing is compared.
    sampler.setSamplerState(SamplerState());
    // The compare mode goes back to GL_NONE, which shows that default values are sent too and not
    // only the fields that differ.
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_COMPARE_MODE), GL_NONE);
    EXPECT_EQ(samplerParameter(name, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
    EXPECT_EQ(samplerParameterf(name, GL_TEXTURE_MIN_LOD), -1000.0f);
    EXPECT_EQ(log.text(), "");
}

TEST(Sampler, BindsToItsUnitAndDeletesOnRelease)
{
    GLTestContext ctx;
    ASSERT_TRUE(ctx.ready());
    TestLog log;
    GLuint name = 0;
    {
        // The inner scope ends the last Ref at its brace. glIsSampler after the scope then shows
        // that releasing the object deleted its GL name.
        Ref<Sampler> sampler(new Sampler);
        sampler->create();
        name = sampler->handle();
        // bind takes a texture unit index. Unit 3 gets the sampler, and unit 0 still reads 0, so
        // no other unit is touched.
        sampler->bind(3);
        GLint bound = 0;
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), name);
        // Sets the active unit back to 0 after the query on unit 3.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        sampler->unbind(3);
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    EXPECT_FALSE(glIsSampler(name));
    EXPECT_EQ(log.text(), "");
}

TEST(Sampler, SendsEveryFieldInOrderEveryTime)
{
    GLTestContext ctx;
    ASSERT_TRUE(ctx.ready());
    TestLog log;
    Sampler sampler;
    sampler.create();
    // The current GLEW pointers are saved before they are overridden, so they can be both
    // forwarded to and restored.
    driverParameteri = glSamplerParameteri;
    driverParameterf = glSamplerParameterf;
    driverParameterfv = glSamplerParameterfv;
    // GLEW's gl* names read these __glew pointers, so assigning them routes every sampler
    // parameter call through the recorders.
    __glewSamplerParameteri = recordParameteri;
    __glewSamplerParameterf = recordParameterf;
    __glewSamplerParameterfv = recordParameterfv;
    // Cleared so that only the two setSamplerState calls below are counted.
    sentParameters.clear();
    // The same state is sent twice in a row. The doubled list expected below shows that nothing is
    // skipped as unchanged.
    sampler.setSamplerState(SamplerState());
    sampler.setSamplerState(SamplerState());
    // Put back at once, so every later GL call in the process goes straight to the driver.
    __glewSamplerParameteri = driverParameteri;
    __glewSamplerParameterf = driverParameterf;
    __glewSamplerParameterfv = driverParameterfv;

    // The expected order is filters, the three wraps, compare mode and function, border colour,
    // then the three level-of-detail values.
    const std::vector<GLenum> once = {GL_TEXTURE_MAG_FILTER,   GL_TEXTURE_MIN_FILTER,   GL_TEXTURE_WRAP_S,
                                      GL_TEXTURE_WRAP_T,       GL_TEXTURE_WRAP_R,       GL_TEXTURE_COMPARE_MODE,
                                      GL_TEXTURE_COMPARE_FUNC, GL_TEXTURE_BORDER_COLOR, GL_TEXTURE_MIN_LOD,
                                      GL_TEXTURE_MAX_LOD,      GL_TEXTURE_LOD_BIAS};
    std::vector<GLenum> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(sentParameters, twice);
    EXPECT_EQ(log.text(), "");
}

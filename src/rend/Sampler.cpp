// Sampler objects: creation, state and unit binding.
#include "rend/Sampler.h"

#include "rend/DeviceError.h"
#include "rend/Texture.h"

Sampler::~Sampler()
{
    // glDeleteSamplers runs here unless destroy was called earlier, so a GL context must be
    // current when the sampler is destroyed.
    destroy();
}

void Sampler::create()
{
    // A second creation must not leak the first object.
    destroy();
    glGenSamplers(1, &glName);
    checkGL("Sampler::create");
}

void Sampler::setSamplerState(const SamplerState& state)
{
    // The state is recorded before any GL call, so state() reports it even when a parameter call
    // raises an error.
    applied = state;
    // Each table index is turned into its GL enum by the lookup functions. An index outside its
    // table yields OUTSIDE_TABLE, which is passed on unchanged.
    auto parameter = [this](GLenum name, GLenum value) {
        glSamplerParameteri(glName, name, static_cast<GLint>(value));
        checkGL("Sampler::setSamplerState");
    };
    parameter(GL_TEXTURE_MAG_FILTER, textureFilterEnum(state.magFilter));
    parameter(GL_TEXTURE_MIN_FILTER, textureFilterEnum(state.minFilter));
    parameter(GL_TEXTURE_WRAP_S, textureWrapEnum(state.wrapS));
    parameter(GL_TEXTURE_WRAP_T, textureWrapEnum(state.wrapT));
    parameter(GL_TEXTURE_WRAP_R, textureWrapEnum(state.wrapR));
    parameter(GL_TEXTURE_COMPARE_MODE, compareModeEnum(state.compareMode));
    parameter(GL_TEXTURE_COMPARE_FUNC, compareFunctionEnum(state.compareFunction));
    // The border colour is sent as all four floats at once through the vector form of the call.
    glSamplerParameterfv(glName, GL_TEXTURE_BORDER_COLOR, state.borderColor);
    checkGL("Sampler::setSamplerState");
    glSamplerParameterf(glName, GL_TEXTURE_MIN_LOD, state.minLod);
    checkGL("Sampler::setSamplerState");
    glSamplerParameterf(glName, GL_TEXTURE_MAX_LOD, state.maxLod);
    checkGL("Sampler::setSamplerState");
    glSamplerParameterf(glName, GL_TEXTURE_LOD_BIAS, state.lodBias);
    checkGL("Sampler::setSamplerState");
}

void Sampler::bind(int unit)
{
    // The unit is a plain index (0, 1, ...), not GL_TEXTURE0 plus an offset, because glBindSampler
    // takes the plain index.
    glBindSampler(static_cast<GLuint>(unit), glName);
    checkGL("Sampler::bind");
}

void Sampler::unbind(int unit)
{
    // Binding 0 to a unit makes that unit use the bound texture's own sampling parameters again.
    glBindSampler(static_cast<GLuint>(unit), 0);
    checkGL("Sampler::unbind");
}

void Sampler::destroy()
{
    // A zero name means the sampler was never created or was already destroyed, so a second
    // destroy does nothing.
    if (glName == 0)
        return;
    glDeleteSamplers(1, &glName);
    checkGL("Sampler::destroy");
    glName = 0;
}

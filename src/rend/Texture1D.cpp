// One-dimensional textures: creation and upload.
#include "rend/Texture1D.h"

#include "rend/DeviceError.h"

// The size check comes before prepareCreate, so a refused size returns false and leaves any
// earlier GL object and the cache untouched.
bool Texture1D::create(int width, int format)
{
    if (!sizeAllowed("Texture1D::create", GL_MAX_TEXTURE_SIZE, width, 1, 1))
        return false;
    prepareCreate(width, 1, 0, format);
    glGenTextures(1, &glName);
    checkGL("Texture1D::create");
    bind();
    // Starting from the cache means setTextureState sends only what differs, here the min filter;
    // a linear rather than mipmap filter keeps the texture complete with level 0 alone.
    TextureState state = cache;
    state.minFilter = FilterLinear;
    setTextureState(state);
    const TextureFormatInfo& info = textureFormatInfo(format);
    // Null data reserves level 0 without contents; uploadData fills it later.
    glTexImage1D(GL_TEXTURE_1D, 0, static_cast<GLint>(info.internalFormat), width, 0, info.pixelFormat,
                 info.pixelType, nullptr);
    checkGL("Texture1D::create");
    unbind();
    return true;
}

void Texture1D::uploadData(const void* data)
{
    // Level 0 is specified again from the stored width and format, so data must match what create
    // was given.
    const TextureFormatInfo& info = textureFormatInfo(textureFormat);
    glTexImage1D(GL_TEXTURE_1D, 0, static_cast<GLint>(info.internalFormat), textureWidth, 0, info.pixelFormat,
                 info.pixelType, data);
    checkGL("Texture1D::uploadData");
}

// Three-dimensional textures: creation and upload.
#include "rend/Texture3D.h"

#include "rend/DeviceError.h"

bool Texture3D::create(int width, int height, int depth, int format)
{
    // All three extents, depth included, are checked against the 3D limit rather than the 2D one.
    if (!sizeAllowed("Texture3D::create", GL_MAX_3D_TEXTURE_SIZE, width, height, depth))
        return false;
    prepareCreate(width, height, depth, format);
    glGenTextures(1, &glName);
    checkGL("Texture3D::create");
    bind();
    TextureState state = cache;
    // Nearest in both directions returns stored texels unblended, and a non-mipmap min filter
    // keeps the single level complete.
    state.magFilter = FilterNearest;
    state.minFilter = FilterNearest;
    setTextureState(state);
    const TextureFormatInfo& info = textureFormatInfo(format);
    // Null data only reserves storage: for example 16x16x16 in RGBA8888 is 4096 texels of 4 bytes,
    // 16384 bytes.
    glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(info.internalFormat), width, height, depth, 0,
                 info.pixelFormat, info.pixelType, nullptr);
    checkGL("Texture3D::create");
    unbind();
    return true;
}

void Texture3D::uploadData(const void* data)
{
    const TextureFormatInfo& info = textureFormatInfo(textureFormat);
    // The data is read slice after slice, each slice row by row, width x height x depth pixels in
    // all.
    glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(info.internalFormat), textureWidth, textureHeight,
                 textureDepth, 0, info.pixelFormat, info.pixelType, data);
    checkGL("Texture3D::uploadData");
}

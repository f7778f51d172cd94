// Two-dimensional textures: creation, upload and mipmaps.
#include "rend/Texture2D.h"

#include "rend/DeviceError.h"

bool Texture2D::create(int width, int height, int format)
{
    // As in the other kinds, a refused size fails before prepareCreate, so the old GL object and
    // cache stay as they were.
    if (!sizeAllowed("Texture2D::create", GL_MAX_TEXTURE_SIZE, width, height, 1))
        return false;
    prepareCreate(width, height, 0, format);
    glGenTextures(1, &glName);
    checkGL("Texture2D::create");
    bind();
    TextureState state = cache;
    state.minFilter = FilterLinear;
    // Only indices 4 to 7 (Depth16 to DepthStencil248) turn depth comparison on; DepthFP32 (10)
    // and DepthStencilFP328 (15) lie outside this range and keep it off.
    if (format >= FormatDepth16 && format <= FormatDepthStencil248)
        state.depthCompare = true;
    setTextureState(state);
    // Formats from DXT1 upward, FormatNone included, get no level 0 storage here.
    if (isUncompressedFormat(format)) {
        const TextureFormatInfo& info = textureFormatInfo(format);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), width, height, 0, info.pixelFormat,
                     info.pixelType, nullptr);
        checkGL("Texture2D::create");
    }
    unbind();
    return true;
}

void Texture2D::uploadData(const void* data)
{
    // Compressed formats have no upload path.
    if (!isUncompressedFormat(textureFormat))
        return;
    const TextureFormatInfo& info = textureFormatInfo(textureFormat);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), textureWidth, textureHeight, 0,
                 info.pixelFormat, info.pixelType, data);
    checkGL("Texture2D::uploadData");
}

// Unlike uploadData, this binds and unbinds by itself; the mipmaps are built from level 0, so it
// belongs after the upload.
void Texture2D::generateMipMaps()
{
    bind();
    glGenerateMipmap(GL_TEXTURE_2D);
    checkGL("Texture2D::generateMipMaps");
    unbind();
}

// Cube-map textures: creation and per-face upload.
#include "rend/TextureCube.h"

#include "rend/DeviceError.h"

bool TextureCube::create(int width, int height, int format)
{
    // Cube faces are checked against the cube-map limit with a depth of 1; a refused size fails
    // before prepareCreate touches the old object.
    if (!sizeAllowed("TextureCube::create", GL_MAX_CUBE_MAP_TEXTURE_SIZE, width, height, 1))
        return false;
    prepareCreate(width, height, 0, format);
    glGenTextures(1, &glName);
    checkGL("TextureCube::create");
    bind();
    TextureState state = cache;
    state.minFilter = FilterLinear;
    // Clamping every wrap to the edge keeps filtering near a face border from wrapping round to
    // the far edge of the same face.
    state.wrapS = WrapEdge;
    state.wrapT = WrapEdge;
    state.wrapR = WrapEdge;
    setTextureState(state);
    if (isUncompressedFormat(format)) {
        const TextureFormatInfo& info = textureFormatInfo(format);
        // Each of the six faces gets level 0 of the same size and format, as a complete cube
        // needs; cubeFaceTarget maps 0-5 with the positive faces first.
        for (int face = 0; face < 6; ++face) {
            glTexImage2D(cubeFaceTarget(face), 0, static_cast<GLint>(info.internalFormat), width, height, 0,
                         info.pixelFormat, info.pixelType, nullptr);
            checkGL("TextureCube::create");
        }
    }
    unbind();
    return true;
}

void TextureCube::uploadData(const void* data, int face)
{
    // Formats that create gave no storage (DXT1 upward and FormatNone) return here without an
    // upload.
    if (!isUncompressedFormat(textureFormat))
        return;
    const TextureFormatInfo& info = textureFormatInfo(textureFormat);
    // An index outside 0-5 gives target 0, which GL refuses and the check reports.
    glTexImage2D(cubeFaceTarget(face), 0, static_cast<GLint>(info.internalFormat), textureWidth, textureHeight, 0,
                 info.pixelFormat, info.pixelType, data);
    checkGL("TextureCube::uploadData");
}

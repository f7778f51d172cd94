// Uploads decoded images into new textures. Decoded rows are not padded, so
// every upload runs with an unpack alignment of 1 and puts the caller's back.
#include "rend/TextureLoading.h"

#include "core/Log.h"
#include "rend/DeviceError.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"

static_assert(Image::FORMAT_RED_8 == FormatRed8 && Image::FORMAT_RED_GREEN_88 == FormatRedGreen88 &&
              Image::FORMAT_RGB_888 == FormatRGB888 && Image::FORMAT_RGBA_8888 == FormatRGBA8888);

namespace {

// Sets GL_UNPACK_ALIGNMENT to 1 for its lifetime.
class TightUnpack {
public:
    TightUnpack()
    {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous);
        checkGL("TightUnpack::TightUnpack");
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        checkGL("TightUnpack::TightUnpack");
    }
    ~TightUnpack()
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, previous);
        checkGL("TightUnpack::~TightUnpack");
    }
    TightUnpack(const TightUnpack&) = delete;
    TightUnpack& operator=(const TightUnpack&) = delete;

private:
    GLint previous = 4;
};

}

Ref<Texture> createTextureFromImage(const Image& image, const char* tag)
{
    TightUnpack unpack;
    if (image.height > 1) {
        Log::instance().printf("%s: create Texture2D from resource (%dx%d %d)", tag, image.width, image.height,
                               image.components);
        Ref<Texture2D> texture(new Texture2D());
        // A size the driver refuses gives no texture rather than one without a GL object.
        if (!texture->create(image.width, image.height, image.format))
            return {};
        texture->bind();
        texture->uploadData(image.pixels.get());
        texture->unbind();
        return texture;
    }
    Log::instance().printf("%s: create Texture1D from resource (%dx%d %d)", tag, image.width, image.height,
                           image.components);
    Ref<Texture1D> texture(new Texture1D());
    if (!texture->create(image.width, image.format))
        return {};
    texture->bind();
    texture->uploadData(image.pixels.get());
    texture->unbind();
    return texture;
}

Ref<Texture3D> createTexture3DFromImage(const Image& image, int sliceHeight, const char* tag)
{
    if (sliceHeight < 1) {
        Log::instance().printf("%s: slice height %d is not positive", tag, sliceHeight);
        return {};
    }
    const int slices = image.height / sliceHeight;
    Log::instance().printf("%s: create Texture3D from resource (%dx%dx%d %d)", tag, image.width, image.height,
                           slices, image.components);
    TightUnpack unpack;
    Ref<Texture3D> texture(new Texture3D());
    if (!texture->create(image.width, sliceHeight, slices, image.format))
        return {};
    texture->bind();
    // The slices lie one above the other, so the block is already in the
    // layout a 3D upload reads; rows past the last whole slice are ignored.
    texture->uploadData(image.pixels.get());
    texture->unbind();
    return texture;
}

// A two-dimensional texture (GL_TEXTURE_2D), also the render target of most passes.
#pragma once

#include "rend/Texture.h"

class Texture2D : public Texture {
public:
    Texture2D() : Texture(KindTexture2D) {}

    // Allocates level 0 (nothing for compressed formats) with linear
    // minification; depth formats compare against the reference with
    // GL_LEQUAL so that shadow lookups work at once. Always returns true.
    bool create(int width, int height, int format);
    // The texture must be bound; data holds width x height pixels of the format.
    void uploadData(const void* data);
    void generateMipMaps();
};

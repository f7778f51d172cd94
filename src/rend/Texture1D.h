// A one-dimensional texture (GL_TEXTURE_1D).
#pragma once

#include "rend/Texture.h"

class Texture1D : public Texture {
public:
    Texture1D() : Texture(KindTexture1D) {}

    // Allocates level 0 with linear minification; always returns true, GL
    // errors are logged by the checks.
    bool create(int width, int format);
    // The texture must be bound; data holds width pixels of the format.
    void uploadData(const void* data);
};

// A three-dimensional texture (GL_TEXTURE_3D), used for look-up volumes and noise.
#pragma once

#include "rend/Texture.h"

class Texture3D : public Texture {
public:
    Texture3D() : Texture(KindTexture3D) {}

    // Allocates level 0 with nearest filtering; always returns true.
    bool create(int width, int height, int depth, int format);
    // The texture must be bound; data holds width x height x depth pixels.
    void uploadData(const void* data);
};

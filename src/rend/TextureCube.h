// A cube-map texture (GL_TEXTURE_CUBE_MAP); faces are numbered +X, +Y, +Z, -X, -Y, -Z.
#pragma once

#include "rend/Texture.h"

class TextureCube : public Texture {
public:
    TextureCube() : Texture(KindTextureCube) {}

    // Allocates the six faces in face order (nothing for compressed formats),
    // linear minification, every wrap clamped to the edge. Always returns true.
    bool create(int width, int height, int format);
    // The texture must be bound; face is the upload index 0-5.
    void uploadData(const void* data, int face);
};

// A GL render buffer behind the texture interface, so framebuffers attach either.
#pragma once

#include "rend/Texture.h"

class RenderBuffer : public Texture {
public:
    RenderBuffer() : Texture(KindRenderBuffer) {}

    // Allocates storage of the format's internal format; always returns true.
    bool create(int width, int height, int format);
};

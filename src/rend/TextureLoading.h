// Textures made from decoded images: 1D or 2D by height, 3D from a slice strip.
#pragma once

#include "rend/Image.h"
#include "rend/Texture.h"
#include "rend/Texture3D.h"

// Logs "<tag>: create Texture2D from resource (WxH C)" (Texture1D when the
// image is one row tall or less), creates the texture in the image's format
// and uploads the pixels; none when the driver cannot hold that size.
Ref<Texture> createTextureFromImage(const Image& image, const char* tag);

// Logs "<tag>: create Texture3D from resource (WxHxS C)" and creates a
// texture of image width x slice height x (image height / slice height)
// from the whole block. A slice height below 1 is refused with a log line,
// and a size the driver cannot hold gives none.
Ref<Texture3D> createTexture3DFromImage(const Image& image, int sliceHeight, const char* tag);

// Base of the image file readers: decode to an Image, then make textures of it.
#pragma once

#include "rend/Image.h"
#include "rend/Loader.h"

#include <optional>
#include <string>

class ImageLoader : public Loader {
public:
    using Loader::Loader;

    // Decodes a file; failure is logged where it is found.
    virtual std::optional<Image> loadImage(const std::string& fileName) = 0;
};

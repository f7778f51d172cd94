// The per-texture filter, wrap, swizzle and compare settings, also kept as
// each texture's cache of what GL holds.
#pragma once

struct TextureState {
    // GL's initial values, so that a new texture's cache matches the driver.
    int magFilter = 1; // "linear"
    int minFilter = 4; // "nearest mipmap linear"
    int wrapS = 1; // "repeat"
    int wrapT = 1;
    int wrapR = 1;
    int swizzleRed = 0; // GL_RED
    int swizzleGreen = 1; // GL_GREEN
    int swizzleBlue = 2; // GL_BLUE
    int swizzleAlpha = 3; // GL_ALPHA
    bool depthCompare = false;

    bool operator==(const TextureState&) const = default;
};

// Display and context settings, filled by the demo's onSetup before start-up.
#pragma once

#include <cstdint>
#include <string>

struct ApplicationSettings {
    std::string title;
    int32_t width = 1024;
    int32_t height = 768;
    int32_t colourBits = 32;
    int32_t depthBits = 24;
    int32_t stencilBits = 8;
    int32_t samples = 1;
    bool fullscreen = false;
    bool vsync = false;
    bool showCursor = false;
    bool alwaysOnTop = true;
    // 0 = 3.3, 1 = 4.0, 2 = 4.1, 3 = 4.2, 4 = 4.3; anything else means 3.3.
    int32_t glVersion = 0;
    bool srgb = false;
    int32_t anisotropy = 0;
    float aspect = 4.0f / 3.0f;
    float aspect2 = 4.0f / 3.0f;
};

struct GLVersion {
    int major;
    int minor;
};

// The context version for a glVersion index.
GLVersion glVersionFromIndex(int32_t index);

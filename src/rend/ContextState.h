// GL state that belongs to the context as a whole rather than to the Device.
#pragma once

// Multisampling and sRGB writes as the pixel format asked for, and the
// quality hints at their nicest.
void applyStartUpGLState(bool multisample, bool srgb);

// Row alignment of pixel uploads (1 for tightly packed images).
void setUnpackAlignment(int alignment);

// The driver's highest anisotropic filtering level (1 without the extension).
float maxTextureAnisotropy();

// GL state that belongs to the context as a whole rather than to the Device.
#pragma once

// Multisampling and sRGB writes as the pixel format asked for, and the
// quality hints at their nicest.
void applyStartUpGLState(bool multisample, bool srgb);

// Row alignment of pixel uploads (1 for tightly packed images). A GL error is
// reported under the caller's method, module and line: the content loader
// names the step it takes.
void setUnpackAlignment(int alignment, const char* method, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE());

// The driver's highest anisotropic filtering level (1 without the extension).
float maxTextureAnisotropy();

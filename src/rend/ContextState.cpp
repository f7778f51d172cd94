// Context-wide GL state set once at start-up.
#include "rend/ContextState.h"

#include "rend/DeviceError.h"

#include <GL/glew.h>

void applyStartUpGLState(bool multisample, bool srgb)
{
    if (multisample)
        glEnable(GL_MULTISAMPLE);
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
    // Start-up discards the error a core profile may raise for these hints.
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST);
    glHint(GL_FRAGMENT_SHADER_DERIVATIVE_HINT, GL_NICEST);
}

void setUnpackAlignment(int alignment, const char* method, const char* file, int line)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    checkGL(method, nullptr, file, line);
}

float maxTextureAnisotropy()
{
    GLfloat level = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &level);
    checkGL("DemoApplication::onInitiate");
    return level;
}

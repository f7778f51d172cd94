// Reading the driver facts from the current context.
#include "rend/DriverFacts.h"

#include "rend/DeviceError.h"

#include <GL/glew.h>

#include <cstring>

DriverFacts readDriverFacts()
{
    DriverFacts facts;
    const char* method = "Device::Device";
    const GLubyte* vendor = glGetString(GL_VENDOR);
    checkGL(method);
    // A null vendor string also sets the flag, so it is true whenever the searched name cannot be
    // found.
    facts.nonNvidiaVendor = !vendor || !std::strstr(reinterpret_cast<const char*>(vendor), "NVIDIA");

    GLint flags = 0, profile = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    checkGL(method);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    checkGL(method);
    GLfloat lineWidths[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lineWidths);
    checkGL(method);
    // A forward-compatible context gets 1 whatever range is reported; otherwise a reported range
    // of 1 to 10 gives 10.
    facts.widestLine = (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) ? 1.0f : lineWidths[1];
    facts.vertexAndFragmentClamps = (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.maxTextureSize);
    checkGL(method);
    return facts;
}

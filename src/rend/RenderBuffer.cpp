// Render buffers: creation of their storage.
#include "rend/RenderBuffer.h"

#include "rend/DeviceError.h"

bool RenderBuffer::create(int width, int height, int format)
{
    // Width and height must each lie between 1 and GL_MAX_RENDERBUFFER_SIZE, and depth is passed
    // as 1. Rejected sizes are logged, no GL object is made and the result is false.
    if (!sizeAllowed("RenderBuffer::create", GL_MAX_RENDERBUFFER_SIZE, width, height, 1))
        return false;
    // Any earlier render buffer is destroyed and the new size and format are recorded, so a second
    // create replaces the first.
    prepareCreate(width, height, 0, format);
    glGenRenderbuffers(1, &glName);
    checkGL("RenderBuffer::create");
    glBindRenderbuffer(GL_RENDERBUFFER, glName);
    checkGL("RenderBuffer::create");
    // A format outside the table maps to the all-zero FormatNone row, whose internal format is 0.
    glRenderbufferStorage(GL_RENDERBUFFER, textureFormatInfo(format).internalFormat, width, height);
    checkGL("RenderBuffer::create");
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    checkGL("RenderBuffer::create");
    return true;
}

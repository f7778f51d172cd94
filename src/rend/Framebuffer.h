// A GL framebuffer object with eleven named attachment points, built from
// textures and render buffers.
#pragma once

#include "core/Object.h"
#include "rend/GLTable.h"
#include "rend/Texture.h"

#include <GL/glew.h>

enum AttachmentPoint : int {
    AttachColor0 = 0,
    AttachColor7 = 7,
    AttachDepth = 8,
    AttachStencil = 9,
    AttachDepthStencil = 10,
    // Also the answer for an unknown name; no operation accepts it.
    AttachmentPointCount = 11
};

// "color0" ... "color7", "depth", "stencil", "depth_stencil": exact,
// case-sensitive, first match; unknown (or nullptr) gives 11.
int findAttachmentPoint(const char* name);
// GL attachment of a point; OUTSIDE_TABLE (rend/GLTable.h) outside the table.
GLenum attachmentEnum(int point);

// Writes the location prefix of Framebuffer::create (the calling module and
// line) and the status's text as one log line; GL_FRAMEBUFFER_COMPLETE
// writes nothing.
void reportFramebufferStatus(GLenum status, const char* file = __builtin_FILE(), int line = __builtin_LINE());

class Framebuffer : public Object {
public:
    struct Attachment {
        int point = 0;
        Ref<Texture> texture;
        int level = 0;
        // A 3D texture's layer, a cube map's face (upload order), or negative
        // for all faces of a cube map at once.
        int layer = 0;
    };

    Framebuffer();
    ~Framebuffer() override;

    // Ignored for an index outside 0-10; otherwise the slot takes the texture
    // (an empty reference clears it) with level and layer 0.
    void setAttachment(int index, const Ref<Texture>& texture);
    // Mip level and layer of an occupied slot, before create.
    void setAttachmentLevel(int index, int level, int layer);
    // Attaches every occupied slot and checks completeness; an incomplete
    // framebuffer is deleted and its status reported, and false returned.
    bool create();
    void bind();
    void unbind();
    void destroy();

    GLuint handle() const { return glName; }
    int width() const { return framebufferWidth; }
    int height() const { return framebufferHeight; }
    int drawBufferCount() const { return drawCount; }
    const GLenum* drawBuffers() const { return drawList; }
    const Attachment& attachment(int index) const { return slots[index]; }

private:
    Attachment slots[AttachmentPointCount];
    GLuint glName = 0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    GLenum drawList[8] = {};
    int drawCount = 0;
};

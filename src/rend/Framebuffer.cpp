// Framebuffers: attachment by texture kind, the draw-buffer list and the
// completeness report.
#include "rend/Framebuffer.h"

#include "core/Log.h"
#include "rend/DeviceError.h"
#include "rend/GLTable.h"

#include <cstring>
#include <iterator>

namespace {

// Indexed by attachment point: 0-7 are colour attachments 0-7, then depth, stencil and
// depth-stencil. The order must match the AttachmentPoint enum, and the static_assert below checks
// only the length.
constexpr GLenum ATTACHMENTS[] = {
    GL_COLOR_ATTACHMENT0,
    GL_COLOR_ATTACHMENT1,
    GL_COLOR_ATTACHMENT2,
    GL_COLOR_ATTACHMENT3,
    GL_COLOR_ATTACHMENT4,
    GL_COLOR_ATTACHMENT5,
    GL_COLOR_ATTACHMENT6,
    GL_COLOR_ATTACHMENT7,
    GL_DEPTH_ATTACHMENT,
    GL_STENCIL_ATTACHMENT,
    GL_DEPTH_STENCIL_ATTACHMENT,
};
static_assert(std::size(ATTACHMENTS) == AttachmentPointCount);

// Indexed like ATTACHMENTS, so the index of a matching name is also its point and its GL enum's
// index.
constexpr const char* ATTACHMENT_NAMES[] = {
    "color0", "color1", "color2", "color3", "color4", "color5",
    "color6", "color7", "depth", "stencil", "depth_stencil",
};
static_assert(std::size(ATTACHMENT_NAMES) == AttachmentPointCount);

// Each text starts with " : " so that it can follow the location prefix directly in the log line.
const char* statusText(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return " : GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return " : GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return " : GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return " : GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return " : GL_FRAMEBUFFER_UNSUPPORTED";
    default: return " : UNKNOWN FRAMEBUFFER ERROR";
    }
}

} // namespace

// A linear scan over eleven names. An unmatched name and a null name both give
// AttachmentPointCount, which setAttachment and setAttachmentLevel ignore.
int findAttachmentPoint(const char* name)
{
    if (!name)
        return AttachmentPointCount;
    for (int i = 0; i < AttachmentPointCount; ++i)
        if (std::strcmp(ATTACHMENT_NAMES[i], name) == 0)
            return i;
    return AttachmentPointCount;
}

GLenum attachmentEnum(int point)
{
    // tableEntry gives OUTSIDE_TABLE for a negative point or one of 11 or more, so a bad point
    // makes the next GL call fail instead of meaning GL_NONE.
    return tableEntry(ATTACHMENTS, point);
}

void reportFramebufferStatus(GLenum status, const char* file, int line)
{
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return;
    // The function name is fixed as Framebuffer::create. File and line come from the caller's
    // default arguments, so the call inside create reports this file.
    Log::instance().write(locationPrefix(modulePath(file), "Framebuffer::create", line) + statusText(status));
}

// Each slot records its own point, so create can find the GL enum while iterating the slots
// without an index.
Framebuffer::Framebuffer()
{
    for (int i = 0; i < AttachmentPointCount; ++i)
        slots[i].point = i;
}

Framebuffer::~Framebuffer()
{
    if (glName != 0)
        destroy();
}

// Level and layer go back to 0 here, so values from an earlier texture never carry over. A cube
// map that needs all faces (negative layer) needs setAttachmentLevel called after this.
void Framebuffer::setAttachment(int index, const Ref<Texture>& texture)
{
    if (index < 0 || index >= AttachmentPointCount)
        return;
    slots[index].texture = texture;
    slots[index].level = 0;
    slots[index].layer = 0;
}

void Framebuffer::setAttachmentLevel(int index, int level, int layer)
{
    if (index < 0 || index >= AttachmentPointCount)
        return;
    slots[index].level = level;
    slots[index].layer = layer;
}

bool Framebuffer::create()
{
    // A second create must not leak the first object.
    if (glName != 0) {
        glDeleteFramebuffers(1, &glName);
        checkGL("Framebuffer::create");
        glName = 0;
    }
    glGenFramebuffers(1, &glName);
    checkGL("Framebuffer::create");
    glBindFramebuffer(GL_FRAMEBUFFER, glName);
    checkGL("Framebuffer::create");
    // Size and draw list are rebuilt from the slots on every create, so they start from empty.
    drawCount = 0;
    framebufferWidth = 0;
    framebufferHeight = 0;

    for (const Attachment& slot : slots) {
        Texture* texture = slot.texture.get();
        if (!texture)
            continue;
        // The attachment enum comes from the slot's point. The switch then picks the GL call that
        // matches how the texture's storage is addressed.
        const GLenum attachment = ATTACHMENTS[slot.point];
        switch (texture->kind()) {
        case KindTexture1D:
            glFramebufferTexture1D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_1D, texture->handle(), slot.level);
            checkGL("Framebuffer::create");
            break;
        case KindTexture2D:
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture->handle(), slot.level);
            checkGL("Framebuffer::create");
            break;
        case KindTexture3D:
            // For a 3D texture the layer is the z-slice that gets attached.
            glFramebufferTexture3D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_3D, texture->handle(), slot.level,
                                   slot.layer);
            checkGL("Framebuffer::create");
            break;
        case KindTextureCube:
            if (slot.layer < 0) {
                // Every face at once; a geometry shader picks the layer.
                glFramebufferTexture(GL_DRAW_FRAMEBUFFER, attachment, texture->handle(), slot.level);
                checkGL("Framebuffer::create");
            } else {
                glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, cubeFaceTarget(slot.layer),
                                       texture->handle(), slot.level);
                checkGL("Framebuffer::create");
            }
            break;
        case KindRenderBuffer:
            glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, texture->handle());
            checkGL("Framebuffer::create");
            break;
        default:
            break;
        }
        // The first attached texture with a non-zero size sets the framebuffer's size. A 1D
        // texture counts as one row tall, so a 256-texel 1D texture gives 256 x 1.
        if (framebufferWidth == 0 || framebufferHeight == 0) {
            framebufferWidth = texture->width();
            framebufferHeight = texture->kind() == KindTexture1D ? 1 : texture->height();
        }
        // Occupied colour slots are appended in point order, so the list has no gaps. With color0
        // and color2 set it holds those two enums and drawCount is 2.
        if (slot.point <= AttachColor7)
            drawList[drawCount++] = attachment;
    }

    // With no colour attachment (depth or stencil only), GL_NONE for both buffers keeps the
    // completeness check from looking for a colour image that is not there.
    if (drawCount == 0) {
        glDrawBuffer(GL_NONE);
        checkGL("Framebuffer::create");
        glReadBuffer(GL_NONE);
        checkGL("Framebuffer::create");
    }

    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    checkGL("Framebuffer::create");
    // The object is unbound whether or not the check passed, so create leaves the default
    // framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    checkGL("Framebuffer::create");
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;

    // On failure the object is deleted and glName and drawCount are cleared, so bind afterwards
    // binds the default framebuffer. Width and height keep the computed values.
    glDeleteFramebuffers(1, &glName);
    checkGL("Framebuffer::create");
    glName = 0;
    drawCount = 0;
    reportFramebufferStatus(status);
    return false;
}

void Framebuffer::bind()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, glName);
    checkGL("Framebuffer::bind");
    // Only the draw binding changes, so a depth-only framebuffer draws to no colour buffer while
    // reads still use the window's back buffer.
    if (drawCount == 0) {
        glDrawBuffer(GL_NONE);
        checkGL("Framebuffer::bind");
        // The read framebuffer stays the window's.
        glReadBuffer(GL_BACK);
        checkGL("Framebuffer::bind");
    } else {
        glDrawBuffers(drawCount, drawList);
        checkGL("Framebuffer::bind");
    }
}

// Both draw and read return to the window's back buffer.
void Framebuffer::unbind()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    checkGL("Framebuffer::unbind");
    glDrawBuffer(GL_BACK);
    checkGL("Framebuffer::unbind");
    glReadBuffer(GL_BACK);
    checkGL("Framebuffer::unbind");
}

// The texture references are released as well, so a later create attaches nothing until
// setAttachment is called again.
void Framebuffer::destroy()
{
    glDeleteFramebuffers(1, &glName);
    checkGL("Framebuffer::destroy");
    glName = 0;
    drawCount = 0;
    for (Attachment& slot : slots) {
        slot.texture.reset();
        slot.level = 0;
        slot.layer = 0;
    }
}

// The ring of pixel buffer objects behind frame capture.
#include "rend/FrameReadback.h"

#include "core/Log.h"
#include "rend/DeviceError.h"

#include <cstring>

FrameReadback::FrameReadback(int width, int height, int depth)
    : frameWidth(width)
    , frameHeight(height)
{
    // When the width, height or depth is not positive, the buffer list stays empty and no GL
    // buffers are made.
    if (width <= 0 || height <= 0 || depth <= 0) {
        Log::instance().printf("FrameReadback: no frames of %d x %d, %d deep", width, height, depth);
        return;
    }
    buffers.resize(size_t(depth));
    // Each slot gets its own pack buffer, allocated without data and sized once here for the
    // dimensions given to the constructor.
    for (Copy& copy : buffers) {
        glGenBuffers(1, &copy.buffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, copy.buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(frameBytes()), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    checkGL("FrameReadback::FrameReadback");
}

FrameReadback::~FrameReadback()
{
    for (Copy& copy : buffers) {
        if (copy.fence)
            glDeleteSync(copy.fence);
        glDeleteBuffers(1, &copy.buffer);
    }
    checkGL("FrameReadback::~FrameReadback");
}

bool FrameReadback::queue(uint64_t frame)
{
    if (!ready() || full())
        return false;
    // The next free slot sits count places after the oldest one. For example, with depth 3, oldest
    // 1 and count 2, the copy goes to slot 0.
    Copy& copy = buffers[size_t((oldest + count) % static_cast<int>(buffers.size()))];
    // The window's back buffer, whatever the frame left bound for reading.
    GLint readFramebuffer = 0;
    // The read framebuffer binding and the pack alignment are saved here and restored after the
    // read, so the caller's state comes back unchanged.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // RGBA rows of single bytes are always a multiple of 4 long, so alignment 4 packs them without
    // padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, copy.buffer);
    // With a pack buffer bound, the last argument is an offset into that buffer rather than a
    // client pointer; the fence placed after the read marks when the copy has finished.
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    copy.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    copy.frame = frame;
    checkGL("FrameReadback::queue");
    ++count;
    return true;
}

bool FrameReadback::take(std::vector<uint8_t>& rgbaTopFirst, uint64_t& frame, bool wait)
{
    if (count == 0)
        return false;
    Copy& copy = buffers[size_t(oldest)];
    if (copy.fence) {
        // Without wait, only a look; with it, a flush and up to a second at a time.
        GLenum state = glClientWaitSync(copy.fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, wait ? 1000000000u : 0u);
        while (wait && state == GL_TIMEOUT_EXPIRED)
            state = glClientWaitSync(copy.fence, 0, 1000000000u);
        checkGL("FrameReadback::take");
        // This is reached only without wait: the copy stays queued and can be taken on a later
        // call.
        if (state == GL_TIMEOUT_EXPIRED)
            return false;
        glDeleteSync(copy.fence);
        copy.fence = nullptr;
    }
    rgbaTopFirst.resize(frameBytes());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, copy.buffer);
    const auto* pixels = static_cast<const uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(frameBytes()), GL_MAP_READ_BIT));
    if (pixels) {
        // GL's rows go bottom up; pictures and videos go top down.
        const size_t row = size_t(frameWidth) * 4;
        // Output row y takes GL row height-1-y; for a 480-row frame, output row 0 comes from GL
        // row 479.
        for (int y = 0; y < frameHeight; ++y)
            std::memcpy(rgbaTopFirst.data() + size_t(y) * row, pixels + size_t(frameHeight - 1 - y) * row, row);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    checkGL("FrameReadback::take");
    frame = copy.frame;
    // The slot is released even when mapping fails, so a failed map drops that frame and the call
    // returns false.
    oldest = (oldest + 1) % static_cast<int>(buffers.size());
    --count;
    return pixels != nullptr;
}

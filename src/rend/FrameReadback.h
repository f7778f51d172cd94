// Copies finished frames from the back buffer into a ring of pixel buffer
// objects and hands each over frames later, when its copy is done, so the
// renderer goes on while the driver reads.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

class FrameReadback {
public:
    // Frames of width x height, RGBA, with up to depth copies in flight.
    // Needs a current context.
    FrameReadback(int width, int height, int depth = 3);
    ~FrameReadback();
    FrameReadback(const FrameReadback&) = delete;
    FrameReadback& operator=(const FrameReadback&) = delete;

    bool ready() const { return !buffers.empty(); }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    size_t frameBytes() const { return size_t(frameWidth) * size_t(frameHeight) * 4; }

    int inFlight() const { return count; }
    bool full() const { return count == static_cast<int>(buffers.size()); }

    // Starts the copy of what the back buffer holds now (call before the
    // swap), tagged with the frame's number. The ring must not be full.
    bool queue(uint64_t frame);
    // The oldest copy, RGBA with the top row first, once the driver has
    // finished it; with wait set it waits for it. False when nothing is in
    // flight, or (without wait) the oldest is not done yet.
    bool take(std::vector<uint8_t>& rgbaTopFirst, uint64_t& frame, bool wait);

private:
    struct Copy {
        GLuint buffer = 0;
        GLsync fence = nullptr;
        uint64_t frame = 0;
    };

    int frameWidth;
    int frameHeight;
    std::vector<Copy> buffers;
    int oldest = 0;
    int count = 0;
};

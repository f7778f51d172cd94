// Timestamp queries around each marked pass, answered frames later.
#include "rend/PassProfiler.h"

#include "rend/DeviceError.h"

PassProfiler::PassProfiler()
{
    for (Frame& frame : frames)
        for (Slot& slot : frame.slots) {
            glGenQueries(1, &slot.begin);
            glGenQueries(1, &slot.end);
        }
    checkGL("PassProfiler::PassProfiler");
    open.reserve(MAX_PASSES);
    scratch.passes.reserve(MAX_PASSES);
}

PassProfiler::~PassProfiler()
{
    for (Frame& frame : frames)
        for (Slot& slot : frame.slots) {
            glDeleteQueries(1, &slot.begin);
            glDeleteQueries(1, &slot.end);
        }
    checkGL("PassProfiler::~PassProfiler");
}

void PassProfiler::beginFrame()
{
    Frame& frame = frames[size_t(current)];
    // The ring has come round to a frame the driver has not answered yet:
    // wait for it rather than lose it (with enough frames in flight this
    // happens only on a driver that runs far behind).
    if (frame.pending)
        collect(frame, true);
    frame.number = frameNumber++;
    frame.count = 0;
    frame.pending = false;
    open.clear();
    inFrame = true;
}

void PassProfiler::beginPass(const char* name)
{
    if (!inFrame)
        return;
    Frame& frame = frames[size_t(current)];
    if (frame.count == MAX_PASSES) {
        open.push_back(-1);
        return;
    }
    Slot& slot = frame.slots[size_t(frame.count)];
    slot.name = name;
    slot.depth = static_cast<int>(open.size());
    slot.closed = false;
    slot.cpuBegin = Clock::now();
    glQueryCounter(slot.begin, GL_TIMESTAMP);
    checkGL("PassProfiler::beginPass");
    open.push_back(frame.count++);
}

void PassProfiler::endPass()
{
    if (!inFrame || open.empty())
        return;
    const int index = open.back();
    open.pop_back();
    if (index < 0)
        return;
    Slot& slot = frames[size_t(current)].slots[size_t(index)];
    glQueryCounter(slot.end, GL_TIMESTAMP);
    checkGL("PassProfiler::endPass");
    slot.cpuEnd = Clock::now();
    slot.closed = true;
}

void PassProfiler::endFrame()
{
    if (!inFrame)
        return;
    // A pass left open ends with its frame.
    while (!open.empty())
        endPass();
    inFrame = false;
    frames[size_t(current)].pending = true;
    current = (current + 1) % FRAMES_IN_FLIGHT;
    // Oldest first: the frame after the one just closed is the oldest.
    for (int i = 0; i < FRAMES_IN_FLIGHT; ++i) {
        Frame& frame = frames[size_t((current + i) % FRAMES_IN_FLIGHT)];
        if (frame.pending && !collect(frame, false))
            break;
    }
}

void PassProfiler::finish()
{
    if (inFrame)
        endFrame();
    for (int i = 0; i < FRAMES_IN_FLIGHT; ++i) {
        Frame& frame = frames[size_t((current + i) % FRAMES_IN_FLIGHT)];
        if (frame.pending)
            collect(frame, true);
    }
}

bool PassProfiler::collect(Frame& frame, bool wait)
{
    if (!wait && frame.count > 0) {
        // The last query of the frame answers last.
        GLint available = GL_FALSE;
        glGetQueryObjectiv(frame.slots[size_t(frame.count - 1)].end, GL_QUERY_RESULT_AVAILABLE, &available);
        checkGL("PassProfiler::collect");
        if (available != GL_TRUE)
            return false;
    }
    scratch.frame = frame.number;
    scratch.passes.resize(size_t(frame.count));
    for (int i = 0; i < frame.count; ++i) {
        const Slot& slot = frame.slots[size_t(i)];
        PassTime& pass = scratch.passes[size_t(i)];
        pass.name = slot.name;
        pass.depth = slot.depth;
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(slot.begin, GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(slot.end, GL_QUERY_RESULT, &end);
        pass.gpuMilliseconds = end > begin ? double(end - begin) * 1e-6 : 0.0;
        pass.cpuMilliseconds = std::chrono::duration<double, std::milli>(slot.cpuEnd - slot.cpuBegin).count();
    }
    checkGL("PassProfiler::collect");
    frame.pending = false;
    ++handedOver;
    if (sink_)
        sink_(scratch);
    return true;
}

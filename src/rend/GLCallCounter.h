// Counts the GL calls the Device makes in a frame, by kind, and can hand each
// call to an observer (tools, benchmarks and tests read what the cache saves).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

enum class GLCallKind : int { State = 0, Bind = 1, Draw = 2, Clear = 3, Uniform = 4, KindCount = 5 };

struct GLCallCounts {
    uint64_t state = 0;
    uint64_t binds = 0;
    uint64_t draws = 0;
    uint64_t clears = 0;
    uint64_t uniforms = 0;

    uint64_t total() const { return state + binds + draws + clears + uniforms; }
    uint64_t& operator[](GLCallKind kind);
    bool operator==(const GLCallCounts&) const = default;
};

// One call as the Device issued it: the GL function (or, for a bind that an
// object makes itself, its method such as "Framebuffer::bind") and its
// arguments, enums and integers as exact numbers.
struct GLCall {
    static constexpr int MAX_ARGUMENTS = 8;
    const char* function = "";
    GLCallKind kind = GLCallKind::State;
    int argumentCount = 0;
    double arguments[MAX_ARGUMENTS] = {};
};

class GLCallCounter {
public:
    using Observer = std::function<void(const GLCall&)>;

    void record(GLCallKind kind, const char* function, std::initializer_list<double> arguments);

    // Ends the frame: its counts become the previous frame's and counting
    // starts again from zero.
    void endFrame();
    // The frame in progress.
    const GLCallCounts& frame() const { return current; }
    // The last finished frame.
    const GLCallCounts& previousFrame() const { return previous; }
    // Everything since construction.
    const GLCallCounts& total() const { return sum; }

    // An empty observer turns observation off.
    void setObserver(Observer observer) { watcher = std::move(observer); }

    // The counter that uniform uploads made by programs and uniform states
    // count on: the device's, which registers itself while it lives. Those
    // uploads name a program, not the device, so they find it here.
    static void setUniformCounter(GLCallCounter* counter) { uniformCounter = counter; }
    static GLCallCounter* currentUniformCounter() { return uniformCounter; }
    static void countUniform(const char* function, std::initializer_list<double> arguments)
    {
        if (uniformCounter)
            uniformCounter->record(GLCallKind::Uniform, function, arguments);
    }

private:
    GLCallCounts current;
    GLCallCounts previous;
    GLCallCounts sum;
    Observer watcher;
    static inline GLCallCounter* uniformCounter = nullptr;
};

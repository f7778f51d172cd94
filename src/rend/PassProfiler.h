// Times the passes of each frame on the GPU with timestamp queries and on the
// processor with the steady clock; the GPU's answers are read a few frames
// later, so no frame waits for the driver.
#pragma once

#include <GL/glew.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PassProfiler {
public:
    // Frames whose queries may still be in the driver's hands.
    static constexpr int FRAMES_IN_FLIGHT = 4;
    // Passes a frame may mark; further passes are not timed.
    static constexpr int MAX_PASSES = 48;

    struct PassTime {
        std::string name;
        // Nesting depth: 0 for a pass marked outside any other.
        int depth = 0;
        double gpuMilliseconds = 0.0;
        double cpuMilliseconds = 0.0;
    };
    struct FrameTimes {
        uint64_t frame = 0;
        std::vector<PassTime> passes;
    };
    // Gets every frame once its times are known, oldest first.
    using Sink = std::function<void(const FrameTimes&)>;

    // Needs a current context with timer queries (core since 3.3).
    PassProfiler();
    ~PassProfiler();
    PassProfiler(const PassProfiler&) = delete;
    PassProfiler& operator=(const PassProfiler&) = delete;

    void setSink(Sink sink) { sink_ = std::move(sink); }

    void beginFrame();
    // Passes nest; the name is read when the frame's times come back, frames
    // later, so it must live that long (a string literal).
    void beginPass(const char* name);
    void endPass();
    // Closes the frame and hands over every earlier frame whose queries the
    // driver has answered.
    void endFrame();
    // Waits for every frame still in flight and hands them over.
    void finish();

    uint64_t framesHandedOver() const { return handedOver; }

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        GLuint begin = 0;
        GLuint end = 0;
        const char* name = "";
        int depth = 0;
        Clock::time_point cpuBegin{};
        Clock::time_point cpuEnd{};
        bool closed = false;
    };
    struct Frame {
        uint64_t number = 0;
        std::array<Slot, MAX_PASSES> slots{};
        int count = 0;
        bool pending = false;
    };

    // True when the frame's answers were there (or wait was set).
    bool collect(Frame& frame, bool wait);

    std::array<Frame, FRAMES_IN_FLIGHT> frames{};
    int current = 0;
    uint64_t frameNumber = 0;
    uint64_t handedOver = 0;
    std::vector<int> open;
    bool inFrame = false;
    Sink sink_;
    FrameTimes scratch;
};

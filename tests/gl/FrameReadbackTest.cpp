// The device layer's pieces behind offline runs, on the real driver: frames
// read back through pixel buffer objects in order and the right way up, pass
// timings from timer queries, uniform uploads counted on the device, and a
// program rebuilt in place that keeps its holders.
#include "rend/FrameReadback.h"
#include "rend/PassProfiler.h"

#include "DeviceFixture.h"
#include "ProgramLinking.h"

#include <gtest/gtest.h>

namespace {
// Maps POSITION from [0, 1] to clip space [-1, 1]: 0 gives -1 and 1 gives 1.
const char* const VERTEX = "#version 330 core\n"
                           "in vec2 POSITION;\n"
                           "void main() { gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0); }\n";

// Wraps a GLSL colour expression in a fragment shader that always declares the float uniform
// "level".
std::string fragmentOf(const char* colour)
{
    return std::string("#version 330 core\nuniform float level;\nout vec4 fragment;\nvoid main() { fragment = ") +
           colour + "; }\n";
}

// Clears the window's back buffer: the bottom half one colour, the top half another.
void clearHalves(int size, const float bottom[4], const float top[4])
{
    glEnable(GL_SCISSOR_TEST);
    // GL window coordinates start at the bottom-left, so this box is the bottom half. With size
    // 64, rows 0 to 31 are bottom and 32 to 63 are top. size - size / 2 covers odd sizes: 65 gives
    // 32 and 33.
    glScissor(0, 0, size, size / 2);
    glClearBufferfv(GL_COLOR, 0, bottom);
    glScissor(0, size / 2, size, size - size / 2);
    glClearBufferfv(GL_COLOR, 0, top);
    // Turned off so later clears in the same context are not clipped.
    glDisable(GL_SCISSOR_TEST);
}
}

class FrameReadbackTest : public DeviceFixture {};

TEST_F(FrameReadbackTest, FramesComeBackInOrderTopRowFirst)
{
    constexpr int SIZE = 64;
    FrameReadback readback(SIZE, SIZE, 3);
    ASSERT_TRUE(readback.ready());
    std::vector<uint8_t> pixels;
    std::vector<uint64_t> order;
    // With 3 slots, frames 0 to 2 fill the ring. From frame 3 on, one frame is taken before each
    // queue, which leaves 4, 5 and 6 in flight after the loop.
    for (uint64_t frame = 0; frame < 7; ++frame) {
        if (readback.full()) {
            uint64_t taken = 0;
            ASSERT_TRUE(readback.take(pixels, taken, true));
            order.push_back(taken);
            // Frame n: red n x 30 below, blue above.
            EXPECT_EQ(pixels[0], 0) << "top row first";
            EXPECT_EQ(pixels[2], 255);
            // (64 - 1) * 64 * 4 = 16128, the start of the last row, which is the window's bottom
            // row. Frame 6 gives red 180, still within a byte.
            const size_t bottom = size_t(SIZE - 1) * SIZE * 4;
            EXPECT_EQ(pixels[bottom], uint8_t(taken * 30)) << "frame " << taken;
        }
        const float bottom[4] = {float(frame * 30) / 255.0f, 0.0f, 0.0f, 1.0f};
        const float top[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        clearHalves(SIZE, bottom, top);
        ASSERT_TRUE(readback.queue(frame));
    }
    // Three frames are still in flight here, so the ring is full.
    EXPECT_FALSE(readback.queue(99)) << "a full ring takes no more";
    uint64_t taken = 0;
    while (readback.take(pixels, taken, true))
        order.push_back(taken);
    EXPECT_EQ(order, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(readback.inFlight(), 0);
}

TEST_F(FrameReadbackTest, PassesAreTimedNestedAndHandedOverInOrder)
{
    PassProfiler profiler;
    std::vector<PassProfiler::FrameTimes> frames;
    profiler.setSink([&](const PassProfiler::FrameTimes& times) { frames.push_back(times); });
    device->setPassProfiler(&profiler);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (int frame = 0; frame < 10; ++frame) {
        profiler.beginFrame();
        device->beginPass("outer");
        device->clearColorBuffer(0, grey);
        device->beginPass("inner");
        device->clearColorBuffer(0, grey);
        device->endPass();
        device->endPass();
        // Never ended, yet still expected as the frame's third pass once endFrame runs.
        device->beginPass("left open");
        profiler.endFrame();
    }
    // All ten frames are expected to have reached the sink once finish returns, so the checks come
    // after it.
    profiler.finish();
    device->setPassProfiler(nullptr);
    // With the profiler detached, this pass must reach no sink; frames stays at ten.
    device->beginPass("nobody listens");
    device->endPass();

    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frame, i);
        ASSERT_EQ(frames[i].passes.size(), 3u);
        EXPECT_EQ(frames[i].passes[0].name, "outer");
        EXPECT_EQ(frames[i].passes[1].name, "inner");
        EXPECT_EQ(frames[i].passes[1].depth, 1);
        EXPECT_EQ(frames[i].passes[2].name, "left open");
        for (const auto& pass : frames[i].passes) {
            EXPECT_GE(pass.gpuMilliseconds, 0.0);
            EXPECT_LT(pass.gpuMilliseconds, 1000.0);
        }
        // The inner pass lies within the outer one.
        EXPECT_LE(frames[i].passes[1].cpuMilliseconds, frames[i].passes[0].cpuMilliseconds);
    }
}

TEST_F(FrameReadbackTest, UniformUploadsCountOnTheDevice)
{
    Ref<Program> program = linkedProgram(VERTEX, fragmentOf("vec4(level)"));
    device->setProgram(program);
    // The program is bound again after the reset, and before the baseline is read, so that binding
    // is not counted.
    device->resetDevice(); // a fresh frame of the counter
    device->setProgram(program);
    const uint64_t before = device->callCounter().frame().uniforms;
    program->setUniform1f("level", 0.5f);
    // Three calls are expected to count as two: the name the program lacks is not sent, while the
    // wrongly sized upload is.
    program->setUniform1f("absent", 0.5f);
    const float four[4] = {};
    program->setUniform4fv("level", four); // a float given four: GL refuses, but it was sent
    EXPECT_EQ(device->callCounter().frame().uniforms - before, 2u);
}

TEST_F(FrameReadbackTest, ARebuiltProgramKeepsItsHoldersAndAFailedOneStaysAsItWas)
{
    Ref<Program> program = linkedProgram(VERTEX, fragmentOf("vec4(level, 0.0, 0.0, 1.0)"), "rebuilt");
    const GLuint first = program->handle();
    Ref<Shader> stages[ShaderStageCount];
    stages[StageVertex] = new Shader("rebuilt.vert", VERTEX, StageVertex);
    stages[StageFragment] = new Shader("rebuilt.frag", fragmentOf("vec4(0.0, level, 0.0, 1.0)"), StageFragment);
    // A successful rebuild gives a new GL handle, deletes the old one and keeps the uniform table.
    // The same Ref holder still sees the program.
    ASSERT_TRUE(program->rebuild(stages));
    EXPECT_NE(program->handle(), first);
    EXPECT_TRUE(program->uniforms().count("level"));
    EXPECT_FALSE(glIsProgram(first)) << "the old build is deleted";

    const GLuint second = program->handle();
    // This source cannot compile, so the rebuild must fail and leave the second build, its handle
    // and its uniforms untouched.
    stages[StageFragment] = new Shader("rebuilt.frag", "#version 330 core\nvoid main() { oops }\n", StageFragment);
    EXPECT_FALSE(program->rebuild(stages));
    EXPECT_EQ(program->handle(), second);
    EXPECT_TRUE(glIsProgram(second));
    EXPECT_TRUE(program->uniforms().count("level"));
    // The shader's name is expected in the fixture's log, along with the compiler's error.
    EXPECT_NE(log.text().find("rebuilt.frag"), std::string::npos) << "the compiler's error is logged";
}

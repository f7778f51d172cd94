// Light-streak passes and the "LSTK" chunk.
#include "post/LightStreaksEngine.h"

#include "post/SettingsChunk.h"
#include "rend/Device.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>

namespace {
// Tag of the light-streak chunk, followed by 16 floats: color, direction1, direction2, weights1
// and weights2.
const char* const TAG = "LSTK";
const std::string TEXEL_SIZE = "TexelSize";
const std::string DIRECTION = "Direction";
const std::string WEIGHTS = "Weights";
const std::string ITERATION = "B";
const std::string COLOR = "color";
const float PLAIN[4] = {0.0f, 0.0f, 0.0f, 1.0f};
}

LightStreaksEngine::LightStreaksEngine(const Ref<Program>& streakProgram) : program(streakProgram) {}

bool LightStreaksEngine::init(const Ref<Framebuffer>& firstTarget, const Ref<Framebuffer>& secondTarget)
{
    if (!MultiPassEngine::init(firstTarget, secondTarget))
        return false;
    buildVertexArray(program);
    return true;
}

void LightStreaksEngine::release()
{
    program.reset();
    MultiPassEngine::release();
}

void LightStreaksEngine::render(Device& device, const SamplerSets& sets, int passCount)
{
    if (!canDraw(program))
        return;
    float firstTexel[2], secondTexel[2];
    texelSize(first, firstTexel);
    texelSize(second, secondTexel);
    // The second direction of each iteration is added over the first using this state.
    const BlendState add = BlendState::additive();
    const BlendState opaque;

    // Clearing here means that a pass count of 0, which runs no iterations, still leaves the
    // second framebuffer empty rather than holding an older image.
    device.setFramebuffer(second);
    device.clear(GL_COLOR_BUFFER_BIT);
    device.setBlendState(add);
    device.setProgram(program);

    // Iterations come in pairs so that the streaks end in the second framebuffer.
    int iterations = boundedPasses(passCount);
    // Rounds an odd count up: 3 becomes 4, 4 stays 4 and 0 stays 0. The clamp caps the count at an
    // even 16, so it never goes past that.
    iterations += iterations & 1;
    float iteration = 1.0f;
    // The first framebuffer reads the scene once, then the second framebuffer.
    size_t sceneOrSecond = 0;
    for (int i = 0; i < iterations; ++i) {
        // Even iterations draw into the first framebuffer and odd ones into the second. Because
        // the count is even, the last iteration always lands in the second.
        const bool intoFirst = (i & 1) == 0;
        const float* texel = intoFirst ? firstTexel : secondTexel;
        // Draws into the second framebuffer always read set 1, the first framebuffer.
        const Ref<SamplerSet> source = samplerSet(sets, intoFirst ? sceneOrSecond : 1);
        // Both directions of the first iteration read the scene, so both
        // take its bright pass; later draws read streaks already bright.
        const float* tint = i == 0 ? color : PLAIN;
        beginDraw(device, intoFirst ? first : second, program);
        // Each target's own texel size is sent, both components at once.
        program->setUniform2f(TEXEL_SIZE, texel[0], texel[1]);

        // The first direction is drawn opaque, so it replaces whatever the target held. The second
        // is then added over it, leaving the sum of both directions.
        device.setBlendState(opaque);
        program->setUniform2f(DIRECTION, direction1[0], direction1[1]);
        program->setUniform4fv(WEIGHTS, weights1);
        // Both directions of an iteration share the same value. With passCount 3 there are 4
        // iterations, which send 1, 2, 3 and 4.
        program->setUniform1f(ITERATION, iteration);
        program->setUniform4fv(COLOR, tint);
        drawQuad(device, source);

        device.setBlendState(add);
        program->setUniform2f(DIRECTION, direction2[0], direction2[1]);
        program->setUniform4fv(WEIGHTS, weights2);
        program->setUniform1f(ITERATION, iteration);
        program->setUniform4fv(COLOR, tint);
        drawQuad(device, source);

        iteration += 1.0f;
        sceneOrSecond = 2;
    }
    // Leaves the device in the opaque state rather than the additive one.
    device.setBlendState(opaque);
}

bool LightStreaksEngine::read(std::istream& stream)
{
    float values[16];
    // The floats are read into a local array, so a failed read changes none of the fields.
    if (!SettingsChunk::readTag(stream, TAG) || !SettingsChunk::readFloats(stream, values, 16))
        return false;
    // Layout: 0 to 3 are color, 4 and 5 direction1, 6 and 7 direction2, 8 to 11 weights1, 12 to 15
    // weights2. write emits them in the same order.
    std::copy(values, values + 4, color);
    std::copy(values + 4, values + 6, direction1);
    std::copy(values + 6, values + 8, direction2);
    std::copy(values + 8, values + 12, weights1);
    std::copy(values + 12, values + 16, weights2);
    return true;
}

bool LightStreaksEngine::write(std::ostream& stream)
{
    SettingsChunk::writeTag(stream, TAG);
    SettingsChunk::writeFloats(stream, color, 4);
    SettingsChunk::writeFloats(stream, direction1, 2);
    SettingsChunk::writeFloats(stream, direction2, 2);
    SettingsChunk::writeFloats(stream, weights1, 4);
    SettingsChunk::writeFloats(stream, weights2, 4);
    // Success is taken from the stream's state after all five writes.
    return stream.good();
}

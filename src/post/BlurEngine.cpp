// The depth-of-field blur: horizontal and vertical Gaussian passes in turn.
#include "post/BlurEngine.h"

#include "post/SettingsChunk.h"
#include "rend/Device.h"

#include <istream>
#include <ostream>
#include <string>

namespace {
// Tag of the blur's settings chunk; no fields follow it, so the chunk is the tag alone.
const char* const TAG = "BLUR";
const std::string TEXEL_SIZE = "TexelSize";
}

BlurEngine::BlurEngine(const Ref<Program>& blurProgram) : program(blurProgram) {}

bool BlurEngine::init(const Ref<Framebuffer>& firstTarget, const Ref<Framebuffer>& secondTarget)
{
    // When the base init fails, no vertex array is built, so canDraw stays false and render draws
    // nothing.
    if (!MultiPassEngine::init(firstTarget, secondTarget))
        return false;
    buildVertexArray(program);
    return true;
}

void BlurEngine::release()
{
    program.reset();
    MultiPassEngine::release();
}

void BlurEngine::render(Device& device, const SamplerSets& sets, int passCount)
{
    // Returns without drawing unless the program, the vertex array and both framebuffers are all
    // present.
    if (!canDraw(program))
        return;
    float firstTexel[2], secondTexel[2];
    texelSize(first, firstTexel);
    texelSize(second, secondTexel);
    // The default blend state, the one the light streaks use as opaque.
    device.setBlendState(BlendState());
    // Draws into the first framebuffer step one texel across and none down, so they blur
    // horizontally. Draws into the second step one texel down, so they blur vertically. With a
    // first framebuffer 640 wide, TexelSize is (1/640, 0).
    drawPingPong(device, program, sets, passCount, [&](int, bool intoFirst) {
        if (intoFirst)
            program->setUniform2f(TEXEL_SIZE, firstTexel[0], 0.0f);
        else
            program->setUniform2f(TEXEL_SIZE, 0.0f, secondTexel[1]);
    });
}

bool BlurEngine::read(std::istream& stream)
{
    // Succeeds only when the tag matches; there are no fields to read.
    return SettingsChunk::readTag(stream, TAG);
}

bool BlurEngine::write(std::ostream& stream)
{
    SettingsChunk::writeTag(stream, TAG);
    // The result comes from the stream's state after the tag is written.
    return stream.good();
}

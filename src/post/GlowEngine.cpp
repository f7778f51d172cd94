// Glow passes and the "GLOW" chunk.
#include "post/GlowEngine.h"

#include "post/SettingsChunk.h"
#include "rend/Device.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>

namespace {
// Tag of the glow chunk, followed by the four floats of color.
const char* const TAG = "GLOW";
const std::string TEXEL_SIZE = "TexelSize";
const std::string COLOR = "color";
// What every draw after the first gets: nothing taken off, nothing scaled.
const float PLAIN[4] = {0.0f, 0.0f, 0.0f, 1.0f};
}

GlowEngine::GlowEngine(const Ref<Program>& glowProgram) : program(glowProgram) {}

bool GlowEngine::init(const Ref<Framebuffer>& firstTarget, const Ref<Framebuffer>& secondTarget)
{
    if (!MultiPassEngine::init(firstTarget, secondTarget))
        return false;
    buildVertexArray(program);
    return true;
}

void GlowEngine::release()
{
    program.reset();
    MultiPassEngine::release();
}

void GlowEngine::render(Device& device, const SamplerSets& sets, int passCount)
{
    if (!canDraw(program))
        return;
    float firstTexel[2], secondTexel[2];
    texelSize(first, firstTexel);
    texelSize(second, secondTexel);
    device.setBlendState(BlendState());
    // The draw count runs 0, 1, 2, 3 and so on. With passCount 2 that is first, second, first,
    // second. Only draw 0 reads set 0, the scene, so only that draw is given the configured
    // colour.
    drawPingPong(device, program, sets, passCount, [&](int draw, bool intoFirst) {
        if (intoFirst)
            program->setUniform2f(TEXEL_SIZE, firstTexel[0], 0.0f);
        else
            program->setUniform2f(TEXEL_SIZE, 0.0f, secondTexel[1]);
        // Sent on every draw, so a draw never keeps the colour left by the one before it.
        program->setUniform4fv(COLOR, draw == 0 ? color : PLAIN);
    });
}

bool GlowEngine::read(std::istream& stream)
{
    float values[4];
    // The floats land in a local array first, so a wrong tag or a short chunk leaves color as it
    // was.
    if (!SettingsChunk::readTag(stream, TAG) || !SettingsChunk::readFloats(stream, values, 4))
        return false;
    // Copied only after the whole chunk has been read.
    std::copy(values, values + 4, color);
    return true;
}

bool GlowEngine::write(std::ostream& stream)
{
    SettingsChunk::writeTag(stream, TAG);
    SettingsChunk::writeFloats(stream, color, 4);
    // Reports failure through the stream's state; the write calls return nothing that is checked.
    return stream.good();
}

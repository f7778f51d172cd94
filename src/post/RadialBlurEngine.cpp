// Radial blur passes and the "RADB" chunk.
#include "post/RadialBlurEngine.h"

#include "post/SettingsChunk.h"
#include "rend/Device.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>

namespace {
// Tag of the radial-blur chunk, followed by 8 floats: color, origin and params.
const char* const TAG = "RADB";
const std::string TEXEL_SIZE = "TexelSize";
const std::string COLOR = "color";
const std::string ORIGIN = "Origin";
const std::string RADIAL_BLUR_PARAMS = "RadialBlurParams";
const float PLAIN[4] = {0.0f, 0.0f, 0.0f, 1.0f};
}

RadialBlurEngine::RadialBlurEngine(const Ref<Program>& blurProgram) : program(blurProgram) {}

bool RadialBlurEngine::init(const Ref<Framebuffer>& firstTarget, const Ref<Framebuffer>& secondTarget)
{
    if (!MultiPassEngine::init(firstTarget, secondTarget))
        return false;
    buildVertexArray(program);
    return true;
}

void RadialBlurEngine::release()
{
    program.reset();
    MultiPassEngine::release();
}

void RadialBlurEngine::render(Device& device, const SamplerSets& sets, int passCount)
{
    if (!canDraw(program))
        return;
    float firstTexel[2], secondTexel[2];
    texelSize(first, firstTexel);
    texelSize(second, secondTexel);
    device.setBlendState(BlendState());
    // Unlike the Gaussian passes, each draw sends both texel components of its own target. A first
    // framebuffer of 800 by 600 gets (1/800, 1/600).
    drawPingPong(device, program, sets, passCount, [&](int draw, bool intoFirst) {
        const float* texel = intoFirst ? firstTexel : secondTexel;
        program->setUniform2f(TEXEL_SIZE, texel[0], texel[1]);
        // Only draw 0 reads set 0, the scene, so only it gets the configured colour. Every later
        // draw reads a framebuffer already past the bright pass.
        program->setUniform4fv(COLOR, draw == 0 ? color : PLAIN);
        // Origin and the params stay the same on every draw of every pass.
        program->setUniform2f(ORIGIN, origin[0], origin[1]);
        program->setUniform2f(RADIAL_BLUR_PARAMS, params[0], params[1]);
    });
}

bool RadialBlurEngine::read(std::istream& stream)
{
    float values[8];
    // The floats land in a local array first, so a wrong tag or a short chunk leaves the fields as
    // they were.
    if (!SettingsChunk::readTag(stream, TAG) || !SettingsChunk::readFloats(stream, values, 8))
        return false;
    // Layout: 0 to 3 are color, 4 and 5 origin, 6 and 7 params. write emits them in the same
    // order.
    std::copy(values, values + 4, color);
    std::copy(values + 4, values + 6, origin);
    std::copy(values + 6, values + 8, params);
    return true;
}

bool RadialBlurEngine::write(std::ostream& stream)
{
    SettingsChunk::writeTag(stream, TAG);
    SettingsChunk::writeFloats(stream, color, 4);
    SettingsChunk::writeFloats(stream, origin, 2);
    SettingsChunk::writeFloats(stream, params, 2);
    // Reports failure through the stream's state after the three writes.
    return stream.good();
}

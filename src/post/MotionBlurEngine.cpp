// The motion-blur pass and the "MOTB" chunk.
#include "post/MotionBlurEngine.h"

#include "post/SettingsChunk.h"
#include "rend/Device.h"

#include <istream>
#include <ostream>
#include <string>

namespace {
// Tag of the motion-blur chunk; no fields follow it, so the chunk is the tag alone.
const char* const TAG = "MOTB";
const std::string TEXEL_SIZE = "TexelSize";
const std::string PREVIOUS_MATRIX = "PreviousMatrix";
const std::string CURRENT_MATRIX = "CurrentMatrix";
}

MotionBlurEngine::MotionBlurEngine(const Ref<Program>& blurProgram) : program(blurProgram) {}

bool MotionBlurEngine::init(const Ref<Framebuffer>& firstTarget, const Ref<Framebuffer>& secondTarget)
{
    if (!MultiPassEngine::init(firstTarget, secondTarget))
        return false;
    buildVertexArray(program);
    return true;
}

void MotionBlurEngine::release()
{
    program.reset();
    MultiPassEngine::release();
}

void MotionBlurEngine::render(Device& device, const SamplerSets& sets, int)
{
    // Only the second framebuffer is needed, since this engine never draws into the first one.
    if (!program || !vertexArray || !second)
        return;
    float texel[2];
    // The texel size comes from the second framebuffer, the target of the single draw.
    texelSize(second, texel);
    device.setBlendState(BlendState());
    beginDraw(device, second, program);
    program->setUniform2f(TEXEL_SIZE, texel[0], texel[1]);
    // Both matrices are read from the fields at draw time. The draw uses whatever they hold when
    // render runs.
    program->setUniformMatrix4fv(PREVIOUS_MATRIX, previousMatrix.m);
    program->setUniformMatrix4fv(CURRENT_MATRIX, currentMatrix.m);
    // Reads set 0, or an empty set when the list is empty.
    drawQuad(device, samplerSet(sets, 0));
}

bool MotionBlurEngine::read(std::istream& stream)
{
    // Succeeds only when the tag matches; there are no fields to read.
    return SettingsChunk::readTag(stream, TAG);
}

bool MotionBlurEngine::write(std::ostream& stream)
{
    SettingsChunk::writeTag(stream, TAG);
    // The result comes from the stream's state after the tag is written.
    return stream.good();
}

// Ambient occlusion pass: the sample kernel, the uniforms and the "SSAO" chunk.
#include "post/SSAOEngine.h"

#include "content/Registry.h"
#include "core/Random.h"
#include "post/SettingsChunk.h"
#include "rend/Device.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <string>

namespace {

// Tag of the SSAO chunk, followed by the 8 floats that read and write list.
const char* const TAG = "SSAO";
const char* const PROGRAM_NAME = "post/ssao";
// A fixed seed gives the same offsets on every init, so the kernel depends only on the output's
// size.
constexpr uint32_t KERNEL_SEED = 1;
// Offsets reach 16 pixels each way; the longest, (16, 16), weighs nothing.
constexpr float KERNEL_REACH = 16.0f;
// The length of the offset (16, 16), about 22.63, which makes the weight there exactly 0.
const float LONGEST_OFFSET = std::sqrt(512.0f);

// Kept as strings so that setting them every frame allocates nothing.
const std::string GI_SAMPLES = "gi_samples";
const std::string TEXEL_SIZE = "TexelSize";
const std::string CAMERA_RANGE = "CameraRange";
const std::string INV_VIEWPORT = "InvViewport";
const std::string SCREEN_SIZE = "ScreenSize";
const std::string RADIUS = "radius";
const std::string ATT_BIAS = "attBias";
const std::string ATT_SCALE = "attScale";
const std::string ATT_POWER = "attPower";
const std::string GI_SCALE = "giScale";
const std::string DEPTH_SCALE = "depthScale";
const std::string PROJ_COEFFS = "projCoeffs";

} // namespace

SSAOEngine::SSAOEngine() = default;

void SSAOEngine::generateKernel(int width, int height, float kernel[KERNEL_SIZE * 3])
{
    // A size of 0, which init passes when there is no second framebuffer, is treated as 1 so the
    // divisions stay finite.
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    Random random(KERNEL_SEED);
    for (int i = 0; i < KERNEL_SIZE; ++i) {
        // Each draw is scaled by the reach: a draw of 0.5 gives an offset of 8 pixels.
        const float u = KERNEL_REACH * random.uniform();
        const float v = KERNEL_REACH * random.uniform();
        // Offsets are turned into texture coordinates. An offset of 8 over a width of 800 becomes
        // 0.01.
        kernel[i * 3 + 0] = u / w;
        kernel[i * 3 + 1] = v / h;
        // The weight falls with the offset's length. An offset of (8, -6) has length 10 and weighs
        // 1 - 10 / 22.63, about 0.56.
        kernel[i * 3 + 2] = 1.0f - std::sqrt(u * u + v * v) / LONGEST_OFFSET;
    }
}

bool SSAOEngine::init(const Ref<Framebuffer>& firstTarget, const Ref<Framebuffer>& secondTarget)
{
    if (!MultiPassEngine::init(firstTarget, secondTarget))
        return false;
    // When the registry has no such program, the reference stays empty and init still returns
    // true.
    program = Ref<Program>(programRegistry().find(PROGRAM_NAME));
    buildVertexArray(program);
    // Sized by the second framebuffer, since that is the target render draws into.
    generateKernel(second ? second->width() : 0, second ? second->height() : 0, samples);
    // The kernel follows the output's size at this moment and is not sent again.
    if (program) {
        // The kernel is uploaded once, with the program bound only around the upload.
        program->bind();
        program->setUniform3fv(GI_SAMPLES, KERNEL_SIZE, samples);
        program->unbind();
    }
    return true;
}

void SSAOEngine::release()
{
    program.reset();
    MultiPassEngine::release();
}

void SSAOEngine::render(Device& device, const SamplerSets& sets, int)
{
    // The first framebuffer is not needed, since the single draw goes into the second.
    if (!program || !vertexArray || !second)
        return;
    float texel[2];
    texelSize(second, texel);

    device.setBlendState(BlendState());
    beginDraw(device, second, program);
    // The inverse projection goes to the device after beginDraw has bound the program.
    device.setMatrix4(UniformProjectionMatrixInverse, inverseProjection.m);

    // Packs the near plane, the far plane, their distance and the negated product. The defaults 1
    // and 1024 give (1, 1024, 1023, -1024).
    const float cameraRange[4] = {near, far, far - near, -(far * near)};
    program->setUniform2f(TEXEL_SIZE, texel[0], texel[1]);
    program->setUniform4fv(CAMERA_RANGE, cameraRange);
    // InvViewport carries the same values as TexelSize, both taken from the second framebuffer.
    program->setUniform2f(INV_VIEWPORT, texel[0], texel[1]);
    // The second framebuffer cannot be empty here, because the check above returned early
    // otherwise.
    program->setUniform2f(SCREEN_SIZE, static_cast<float>(second->width()), static_cast<float>(second->height()));
    program->setUniform1f(RADIUS, radius);
    program->setUniform1f(ATT_BIAS, attBias);
    program->setUniform1f(ATT_SCALE, attScale);
    program->setUniform1f(ATT_POWER, attPower);
    program->setUniform1f(GI_SCALE, giScale);
    program->setUniform1f(DEPTH_SCALE, depthScale);
    program->setUniform1fv(PROJ_COEFFS, projCoeffs);
    // Reads set 0, or an empty set when the list is empty.
    drawQuad(device, samplerSet(sets, 0));
}

bool SSAOEngine::read(std::istream& stream)
{
    float values[8];
    // The floats are read into a local array, so a failed read changes none of the fields.
    if (!SettingsChunk::readTag(stream, TAG) || !SettingsChunk::readFloats(stream, values, 8))
        return false;
    near = values[0];
    far = values[1];
    radius = values[2];
    attBias = values[3];
    attScale = values[4];
    attPower = values[5];
    giScale = values[6];
    depthScale = values[7];
    return true;
}

bool SSAOEngine::write(std::ostream& stream)
{
    // Packed in the same order that read unpacks them.
    const float values[8] = {near, far, radius, attBias, attScale, attPower, giScale, depthScale};
    SettingsChunk::writeTag(stream, TAG);
    SettingsChunk::writeFloats(stream, values, 8);
    return stream.good();
}

// Ambient occlusion and a short-range colour bleed from the depth and normal
// buffers, applied to the lit scene: the first post pass of every frame.
#pragma once

#include "core/Matrix.h"
#include "post/MultiPassEngine.h"

class SSAOEngine : public MultiPassEngine {
public:
    static constexpr int KERNEL_SIZE = 16;

    SSAOEngine();

    // The base init, then "post/ssao" from the program registry and the
    // sample kernel sized by the second framebuffer. A missing program is
    // left empty (the pass then draws nothing) and init still succeeds.
    bool init(const Ref<Framebuffer>& first, const Ref<Framebuffer>& second) override;
    void release() override;
    // One draw into the second framebuffer with the first sampler set; the
    // pass count is not used.
    void render(Device& device, const SamplerSets& sets, int passCount) override;
    // "SSAO": near, far, radius, attBias, attScale, attPower, giScale, depthScale.
    bool read(std::istream& stream) override;
    bool write(std::ostream& stream) override;

    // The kernel "gi_samples": pixel offsets in [-16, 16) over the output's
    // size, and a weight falling from 1 at the centre, as (x, y, weight).
    static void generateKernel(int width, int height, float kernel[KERNEL_SIZE * 3]);
    const float* kernel() const { return samples; }

    Ref<Program> program;
    // Installed as the device's ProjectionMatrixInverse before the draw.
    Matrix4 inverseProjection;
    // Camera planes, refreshed by the renderer every frame.
    float near = 1.0f;
    float far = 1024.0f;
    float radius = 0.2f;
    float attBias = 0.0f;
    float attScale = 1.0f;
    float attPower = 1.0f;
    float giScale = 1.0f;
    float depthScale = 1.0f;
    // Elements 0, 5, 11, 14 and 15 of the camera's inverse projection,
    // refreshed by the renderer every frame.
    // Until then, those of a square 90-degree perspective between the default planes.
    float projCoeffs[5] = {1.0f, 1.0f, -1.0f, -1023.0f / 2048.0f, 1025.0f / 2048.0f};

private:
    float samples[KERNEL_SIZE * 3] = {};
};

// Light streaks: bright parts of the scene drawn out along two directions,
// longer with every pair of passes.
#pragma once

#include "post/MultiPassEngine.h"

class LightStreaksEngine : public MultiPassEngine {
public:
    explicit LightStreaksEngine(const Ref<Program>& program);

    bool init(const Ref<Framebuffer>& first, const Ref<Framebuffer>& second) override;
    void release() override;
    // Clears the second framebuffer, then runs the pass count rounded up to
    // an even number of iterations, alternating first and second targets;
    // each draws the first direction and adds the second over it, with "B"
    // counting the iterations from 1.
    void render(Device& device, const SamplerSets& sets, int passCount) override;
    // "LSTK": color, direction1, direction2, weights1, weights2.
    bool read(std::istream& stream) override;
    bool write(std::ostream& stream) override;

    Ref<Program> program;
    float direction1[2] = {1.0f, 1.0f};
    float direction2[2] = {-1.0f, 1.0f};
    // Weights of the four taps along a direction, nearest first.
    float weights1[4] = {0.25f, 0.1875f, 0.125f, 0.06f};
    float weights2[4] = {0.25f, 0.1875f, 0.125f, 0.06f};
    // The bright pass: rgb is taken off the scene, what is left is scaled by a.
    float color[4] = {0.5f, 0.5f, 0.5f, 2.0f};
};

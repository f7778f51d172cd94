// Glow: a bright pass of the scene on the first draw, then a separable blur.
#pragma once

#include "post/MultiPassEngine.h"

class GlowEngine : public MultiPassEngine {
public:
    explicit GlowEngine(const Ref<Program>& program);

    bool init(const Ref<Framebuffer>& first, const Ref<Framebuffer>& second) override;
    void release() override;
    // Like the blur, with "color" on every draw: the configured colour on the
    // first, (0, 0, 0, 1) on the rest.
    void render(Device& device, const SamplerSets& sets, int passCount) override;
    // "GLOW": color.
    bool read(std::istream& stream) override;
    bool write(std::ostream& stream) override;

    Ref<Program> program;
    // The bright pass: rgb is taken off the scene, what is left is scaled by a.
    float color[4] = {0.5f, 0.5f, 0.5f, 0.5f};
};

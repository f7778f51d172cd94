// Radial blur: bright parts of the scene smeared towards and away from a point.
#pragma once

#include "post/MultiPassEngine.h"

class RadialBlurEngine : public MultiPassEngine {
public:
    explicit RadialBlurEngine(const Ref<Program>& program);

    bool init(const Ref<Framebuffer>& first, const Ref<Framebuffer>& second) override;
    void release() override;
    // The ping-pong of the blur, each draw with its own target's texel size,
    // "color" (the configured colour on the first draw, (0, 0, 0, 1) later),
    // "Origin" and "RadialBlurParams".
    void render(Device& device, const SamplerSets& sets, int passCount) override;
    // "RADB": color, origin, params.
    bool read(std::istream& stream) override;
    bool write(std::ostream& stream) override;

    Ref<Program> program;
    // The bright pass: rgb is taken off the scene, what is left is scaled by a.
    float color[4] = {0.5f, 0.5f, 0.5f, 2.0f};
    // The centre of the blur in texture coordinates.
    float origin[2] = {0.5f, 0.5f};
    // x: how far each pass reaches towards the origin (a fraction of the
    // distance to it), y: how strongly the smear is kept.
    float params[2] = {0.0f, 1.0f};
};

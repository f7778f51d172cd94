// Separable Gaussian blur of the scene, for depth of field.
#pragma once

#include "post/MultiPassEngine.h"

class BlurEngine : public MultiPassEngine {
public:
    explicit BlurEngine(const Ref<Program>& program);

    // The base init, then the quad bound to the program.
    bool init(const Ref<Framebuffer>& first, const Ref<Framebuffer>& second) override;
    void release() override;
    // passCount horizontal-then-vertical passes, ending in the second framebuffer.
    void render(Device& device, const SamplerSets& sets, int passCount) override;
    // "BLUR", with no fields.
    bool read(std::istream& stream) override;
    bool write(std::ostream& stream) override;

    Ref<Program> program;
};

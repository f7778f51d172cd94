// Camera motion blur: each pixel smeared along the path its scene point took
// on screen since the previous frame.
#pragma once

#include "core/Matrix.h"
#include "post/MultiPassEngine.h"

class MotionBlurEngine : public MultiPassEngine {
public:
    explicit MotionBlurEngine(const Ref<Program>& program);

    bool init(const Ref<Framebuffer>& first, const Ref<Framebuffer>& second) override;
    void release() override;
    // One draw into the second framebuffer with the first set; the pass count
    // is not used.
    void render(Device& device, const SamplerSets& sets, int passCount) override;
    // "MOTB", with no fields.
    bool read(std::istream& stream) override;
    bool write(std::ostream& stream) override;

    Ref<Program> program;
    // The previous frame's projection · view: world to its clip space.
    Matrix4 previousMatrix;
    // The inverse of this frame's projection · view: clip space to world.
    Matrix4 currentMatrix;
};

// The base of the full-screen post effects: two target framebuffers, the
// shared screen quad and the vertex array that binds it to the effect's program.
#pragma once

#include "core/Object.h"
#include "rend/BufferObject.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/SamplerSet.h"
#include "rend/VertexArrayObject.h"

#include <iosfwd>
#include <vector>

class Device;

class MultiPassEngine : public Object {
public:
    using SamplerSets = std::vector<Ref<SamplerSet>>;

    // A full-screen pass count beyond this is cut to it when drawn: settings
    // asking for more would stall the frame for nothing a viewer could see.
    static constexpr int MAX_PASSES = 16;

    ~MultiPassEngine() override;

    // Keeps both framebuffers and a reference to the shared quad, creating the
    // quad on the first call in the process. False only when GL cannot make it.
    virtual bool init(const Ref<Framebuffer>& first, const Ref<Framebuffer>& second);
    // Drops the framebuffers, the quad and the vertex array; the shared quad
    // goes when no engine holds it any more.
    virtual void release();
    // Draws the effect; the sets are indexed as the concrete engine says.
    virtual void render(Device& device, const SamplerSets& sets, int passCount) = 0;
    virtual bool read(std::istream& stream) = 0;
    virtual bool write(std::ostream& stream) = 0;

    const Ref<Framebuffer>& firstFramebuffer() const { return first; }
    const Ref<Framebuffer>& secondFramebuffer() const { return second; }
    const Ref<VertexArrayObject>& vertexArrayObject() const { return vertexArray; }

    // The process-wide quad of the multi-pass engines; empty while no engine holds it.
    static const Ref<VertexBuffer>& sharedScreenQuad();

protected:
    MultiPassEngine() = default;

    // The quad bound to the program's POSITION input.
    void buildVertexArray(const Ref<Program>& program);
    // Binds the target and the program, as every draw of an effect starts.
    void beginDraw(Device& device, const Ref<Framebuffer>& target, const Ref<Program>& program);
    // Binds the set and the vertex array, draws the quad, unbinds the array.
    void drawQuad(Device& device, const Ref<SamplerSet>& samplers);
    // The set at index, or an empty one when the list is shorter.
    static Ref<SamplerSet> samplerSet(const SamplerSets& sets, size_t index);
    // Pass counts as drawn: nothing below 1, at most MAX_PASSES.
    static int boundedPasses(int passCount);
    // Separable ping-pong: each pass draws into the first framebuffer from set
    // 0 (the scene, on the first pass) or set 2 (the second framebuffer, after
    // it), then into the second from set 1 (the first framebuffer), so the
    // result ends in the second. setUniforms(draw, intoFirst) runs after the
    // program is bound, with draw counting from 0.
    template <class SetUniforms>
    void drawPingPong(Device& device, const Ref<Program>& program, const SamplerSets& sets, int passCount,
                      SetUniforms setUniforms)
    {
        const int passes = boundedPasses(passCount);
        for (int pass = 0; pass < passes; ++pass) {
            beginDraw(device, first, program);
            setUniforms(2 * pass, true);
            drawQuad(device, samplerSet(sets, pass == 0 ? 0 : 2));
            beginDraw(device, second, program);
            setUniforms(2 * pass + 1, false);
            drawQuad(device, samplerSet(sets, 1));
        }
    }
    // Program, vertex array and both targets are there to draw with.
    bool canDraw(const Ref<Program>& program) const { return program && vertexArray && first && second; }
    // (1/width, 1/height) of a framebuffer; (1, 1) for an empty one.
    static void texelSize(const Ref<Framebuffer>& framebuffer, float texel[2]);

    Ref<Framebuffer> first;
    Ref<Framebuffer> second;
    Ref<VertexBuffer> screenQuad;
    Ref<VertexArrayObject> vertexArray;
};

// A winter sky that breathes with the music: drawn at half resolution into
// its own framebuffer, then presented on the back buffer. It stands on the
// timeline until the main scene part exists.
#pragma once

#include "timeline/Part.h"

class PartHost;
class Framebuffer;
class Program;
class SamplerSet;
class VertexArrayObject;
class VertexBuffer;

class PulsePart : public Part {
public:
    // The host gives the size of the back buffer the sky is presented on.
    explicit PulsePart(const PartHost& host);

    // Finds "nocturne/pulse", "nocturne/present" and the framebuffer "pulse"
    // in the registries; false, with a log line, when one is missing.
    bool initiate() override;
    void terminate() override;
    void update(float time, float frameDuration) override;
    void render(Device& device, float time, float frameDuration) override;

private:
    const PartHost& host;
    Ref<Program> pulseProgram;
    Ref<Program> presentProgram;
    Ref<Framebuffer> target;
    Ref<SamplerSet> presentSamplers;
    Ref<VertexBuffer> quad;
    Ref<VertexArrayObject> pulseArray;
    Ref<VertexArrayObject> presentArray;
    float intensity = 0.0f;
};

// The pulsing sky part.
#include "nocturne/PulsePart.h"

#include "content/Registry.h"
#include "core/Log.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/SamplerSetBuilder.h"
#include "rend/ScreenQuad.h"
#include "rend/VertexArrayObject.h"
#include "timeline/PartHost.h"

#include <cmath>

PulsePart::PulsePart(const PartHost& partHost)
    : host(partHost)
{
}

bool PulsePart::initiate()
{
    Log& log = Log::instance();
    pulseProgram = Ref<Program>(programRegistry().find("nocturne/pulse"));
    presentProgram = Ref<Program>(programRegistry().find("nocturne/present"));
    target = Ref<Framebuffer>(framebufferRegistry().find("pulse"));
    // All three are checked before the quad or any vertex array is built, so a failed lookup
    // builds nothing.
    if (!pulseProgram || !presentProgram || !target) {
        log.write("PulsePart needs the programs nocturne/pulse and nocturne/present and the framebuffer pulse");
        return false;
    }
    // The picture is used only by the present pass, so it is bound through that pass's sampler set
    // rather than kept as a field.
    Texture* picture = textureRegistry().find("pulse_colour");
    if (!picture) {
        log.write("PulsePart needs the texture pulse_colour");
        return false;
    }
    quad = createScreenQuad();
    if (!quad)
        return false;
    // One quad serves both passes, and each program gets its own vertex array built against it.
    pulseArray = VertexArrayObjectBuilder::buildVertexArrayObject(pulseProgram.get(), quad.get());
    presentArray = VertexArrayObjectBuilder::buildVertexArrayObject(presentProgram.get(), quad.get());
    SamplerSetBuilder builder;
    builder.begin(presentProgram);
    builder.addTexture("picture", Ref<Texture>(picture));
    presentSamplers = builder.samplerSet();
    // Success rests on the two vertex arrays.
    return pulseArray && presentArray;
}

void PulsePart::terminate()
{
    // Releases everything initiate found or built; a later initiate assigns every one of these
    // again.
    pulseArray.reset();
    presentArray.reset();
    presentSamplers.reset();
    quad.reset();
    target.reset();
    pulseProgram.reset();
    presentProgram.reset();
}

void PulsePart::update(float time, float)
{
    // A beat lands hard and fades over the beat that follows.
    float fraction = time - std::floor(time);
    // At time 12.25 the fraction is 0.25 and the intensity exp(-1) ≈ 0.37. On a whole beat it is
    // 1, and just before the next beat it is about exp(-4) ≈ 0.018.
    intensity = std::exp(-4.0f * fraction);
}

void PulsePart::render(Device& device, float time, float)
{
    // First pass: the sky goes into the "pulse" framebuffer, and its size uniform is taken from
    // that target.
    device.setFramebuffer(target);
    device.setProgram(pulseProgram);
    pulseProgram->setUniform1f("beat", time);
    pulseProgram->setUniform1f("pulse", intensity);
    pulseProgram->setUniform2f("size", static_cast<float>(target->width()), static_cast<float>(target->height()));
    device.setVertexArrayObject(pulseArray);
    device.drawArrays(PrimitiveTriangleStrip, 0, 4);

    // Second pass: the back buffer at the host's client size, with the same pulse value given to
    // the present program.
    device.setBackbuffer(host.clientWidth(), host.clientHeight());
    device.setProgram(presentProgram);
    presentProgram->setUniform1f("pulse", intensity);
    device.setSamplerSet(presentSamplers);
    device.setVertexArrayObject(presentArray);
    device.drawArrays(PrimitiveTriangleStrip, 0, 4);
    // The vertex array is unbound so that later drawing does not go through this part's array.
    device.setVertexArrayObject(Ref<VertexArrayObject>());
}

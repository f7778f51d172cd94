// Assembles one Material: its program, the textures bound to the program's
// samplers and the uniform values it applies.
#pragma once

#include "rend/SamplerSetBuilder.h"
#include "rend/UniformsBuilder.h"
#include "scene/Material.h"

class MaterialBuilder {
public:
    // Starts a new material; with a program already chosen the sampler and
    // uniform builders start over for it.
    void begin(bool useSamplers, bool useUniforms);
    // The material's program (flag 0x01 follows whether there is one); the
    // sub-builders restart for it. Textures and uniform values are added
    // through them before build.
    void setProgram(const Ref<Program>& program);
    // Takes the built sampler set and uniforms (flags 0x02 and 0x20 follow
    // whether they hold anything) and returns the material. The caller sets
    // the fixed-function states and their flags itself.
    Ref<Material> build();

    SamplerSetBuilder& samplers() { return samplerBuilder; }
    // Empty until a program is chosen with uniforms in use.
    const Ref<UniformsBuilder>& uniforms() const { return uniformsBuilder; }
    const Ref<Material>& material() const { return current; }

private:
    void restartSubBuilders();

    bool useSamplers = false;
    bool useUniforms = false;
    SamplerSetBuilder samplerBuilder;
    Ref<UniformsBuilder> uniformsBuilder;
    Ref<Material> current;
    Ref<Program> program;
};

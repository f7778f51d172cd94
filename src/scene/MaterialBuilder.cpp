// Material assembly.
#include "scene/MaterialBuilder.h"

// Does nothing until a program is known. The sampler builder restarts in place, but the uniforms
// builder is replaced by a new one made for the program, so uniform values added before the
// program changed are not carried into build.
void MaterialBuilder::restartSubBuilders()
{
    if (!program)
        return;
    if (useSamplers)
        samplerBuilder.begin(program);
    if (useUniforms) {
        uniformsBuilder = new UniformsBuilder(program);
        uniformsBuilder->begin();
    }
}

void MaterialBuilder::begin(bool samplersWanted, bool uniformsWanted)
{
    useSamplers = samplersWanted;
    useUniforms = uniformsWanted;
    // Always starts a fresh material and leaves any earlier one to whoever holds it. The program
    // member is kept, so the sub-builders restart for the last program chosen.
    current = new Material();
    restartSubBuilders();
}

void MaterialBuilder::setProgram(const Ref<Program>& newProgram)
{
    // Lets setProgram be called without begin; useSamplers and useUniforms then keep their earlier
    // values, which default to false.
    if (!current)
        current = new Material();
    current->program = newProgram;
    current->programPointSize = false;
    if (newProgram)
        current->flags |= Material::USES_PROGRAM;
    else
        current->flags &= ~Material::USES_PROGRAM;
    program = newProgram;
    restartSubBuilders();
}

Ref<Material> MaterialBuilder::build()
{
    // With neither begin nor setProgram called first, this returns an empty material.
    if (!current)
        current = new Material();
    if (useSamplers) {
        // The flag is cleared for a null or empty set, so a rebuild after a restart does not keep
        // a stale flag.
        current->samplerSet = samplerBuilder.samplerSet();
        if (current->samplerSet && !current->samplerSet->entries().empty())
            current->flags |= Material::USES_SAMPLERS;
        else
            current->flags &= ~Material::USES_SAMPLERS;
    }
    if (useUniforms) {
        // The uniforms builder is empty until a program is chosen, so uniforms stay null and the
        // flag is cleared.
        current->uniforms = uniformsBuilder ? uniformsBuilder->uniforms() : Ref<Uniforms>();
        if (current->uniforms && !current->uniforms->uniformStates().empty())
            current->flags |= Material::USES_UNIFORMS;
        else
            current->flags &= ~Material::USES_UNIFORMS;
    }
    // Returns the builder's own material, so a later build changes this same object until begin is
    // called again.
    return current;
}

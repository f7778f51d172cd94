// Sampler set building: sampler names to units.
#include "rend/SamplerSetBuilder.h"

#include "core/Log.h"

// The previous set is replaced with a fresh empty one. A set obtained earlier through samplerSet
// keeps its entries.
void SamplerSetBuilder::begin(const Ref<Program>& program)
{
    this->program = program;
    set = Ref<SamplerSet>(new SamplerSet);
}

void SamplerSetBuilder::addTexture(const std::string& samplerName, const Ref<Texture>& texture)
{
    // Before begin, or with a null texture or program, the call adds nothing and logs nothing.
    if (!program || !texture || !set)
        return;
    auto found = program->samplers().find(samplerName);
    if (found == program->samplers().end()) {
        Log::instance().printf("\t%s: missing texture sampler %s", program->name().c_str(), samplerName.c_str());
        return;
    }
    // The unit comes from the program's sampler table, not from the order of the calls.
    set->add(texture, found->second.unit);
}

void SamplerSetBuilder::addTexture(const std::string& samplerName, const std::string& textureName,
                                   const TextureLookup& findTexture)
{
    // An empty lookup function adds nothing. A lookup that returns a null texture is also silent.
    if (!findTexture)
        return;
    Ref<Texture> texture = findTexture(textureName);
    if (texture)
        addTexture(samplerName, texture);
}

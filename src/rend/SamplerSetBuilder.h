// Builds a SamplerSet from a program's sampler names.
#pragma once

#include "rend/Program.h"
#include "rend/SamplerSet.h"

#include <functional>
#include <string>

class SamplerSetBuilder {
public:
    // Finds a texture by name (the content's texture registry); an empty
    // reference for an unknown name.
    using TextureLookup = std::function<Ref<Texture>(const std::string&)>;

    void begin(const Ref<Program>& program);
    // Adds the texture at the unit of the sampler name. A name the program
    // lacks is logged ("\t<program>: missing texture sampler <name>") and
    // adds nothing.
    void addTexture(const std::string& samplerName, const Ref<Texture>& texture);
    // The same with a texture found by name; an unknown texture name adds
    // nothing and writes nothing.
    void addTexture(const std::string& samplerName, const std::string& textureName, const TextureLookup& findTexture);

    const Ref<SamplerSet>& samplerSet() const { return set; }

private:
    Ref<Program> program;
    Ref<SamplerSet> set;
};

// Uniform set building: name checks and the state of each kind.
#include "rend/UniformsBuilder.h"

void UniformsBuilder::begin()
{
    current = Ref<Uniforms>(new Uniforms(program));
}

int UniformsBuilder::locate(const std::string& name) const
{
    if (!program || !current)
        return -1;
    auto found = program->uniforms().find(name);
    if (found == program->uniforms().end())
        return -1;
    // A block member's location field holds its byte offset in the block,
    // which glUniform would take for some other uniform's location.
    if (found->second.block != -1)
        return -1;
    return found->second.location;
}

bool UniformsBuilder::add(UniformState* state)
{
    current->add(Ref<UniformState>(state));
    return true;
}

bool UniformsBuilder::addFloat(const std::string& name, const float* value)
{
    const int location = locate(name);
    return location >= 0 && add(new FloatUniformState(location, value));
}

bool UniformsBuilder::addVector3f(const std::string& name, const float* values)
{
    const int location = locate(name);
    return location >= 0 && add(new Vector3fUniformState(location, values));
}

bool UniformsBuilder::addVector4f(const std::string& name, const float* values)
{
    const int location = locate(name);
    return location >= 0 && add(new Vector4fUniformState(location, values));
}

// Uniform sets: applying every state with the set's program.
#include "rend/Uniforms.h"

void Uniforms::apply()
{
    for (const Ref<UniformState>& state : states)
        state->apply(uniformProgram.get());
}

// The uniform states of one program, applied together in insertion order.
#pragma once

#include "core/Object.h"
#include "rend/Program.h"
#include "rend/UniformState.h"

#include <vector>

// Keeps its program so that every state is applied with the program's name for error reports;
// apply does not make the program current.
class Uniforms : public Object {
public:
    explicit Uniforms(const Ref<Program>& program) : uniformProgram(program) {}

    // There is no duplicate check: two states for one location are both applied, and the later one
    // wins.
    void add(const Ref<UniformState>& state) { states.push_back(state); }
    void apply();

    const Ref<Program>& program() const { return uniformProgram; }
    const std::vector<Ref<UniformState>>& uniformStates() const { return states; }

private:
    Ref<Program> uniformProgram;
    std::vector<Ref<UniformState>> states;
};

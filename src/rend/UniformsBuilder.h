// Builds a program's Uniforms from uniform names and pointers to live values.
#pragma once

#include "core/Object.h"
#include "rend/Program.h"
#include "rend/Uniforms.h"

#include <string>

class UniformsBuilder : public Object {
public:
    explicit UniformsBuilder(const Ref<Program>& program) : program(program) {}

    // Starts a new, empty set for the builder's program.
    void begin();
    // Each returns false, adding nothing, when the program has no such
    // uniform or it has no location of its own (a block member, say).
    bool addFloat(const std::string& name, const float* value);
    bool addVector3f(const std::string& name, const float* values);
    bool addVector4f(const std::string& name, const float* values);
    // The set being built (empty before begin).
    const Ref<Uniforms>& uniforms() const { return current; }

private:
    // Location of a usable uniform, or -1.
    int locate(const std::string& name) const;
    bool add(UniformState* state);

    Ref<Program> program;
    Ref<Uniforms> current;
};

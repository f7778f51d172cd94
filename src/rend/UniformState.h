// A live binding of application memory to one uniform: the value is read at
// every apply, never copied.
#pragma once

#include "core/Object.h"

class Program;

class UniformState : public Object {
public:
    explicit UniformState(int location) : location(location) {}
    // The program must be current.
    virtual void apply(Program* program) = 0;

    int uniformLocation() const { return location; }

protected:
    int location;
};

// One float: glUniform1f.
class FloatUniformState : public UniformState {
public:
    FloatUniformState(int location, const float* value) : UniformState(location), value(value) {}
    void apply(Program* program) override;

private:
    const float* value;
};

// An array of four vec3 (twelve floats): glUniform3fv with count 4.
class Vector3fUniformState : public UniformState {
public:
    static constexpr int COUNT = 4;
    Vector3fUniformState(int location, const float* values) : UniformState(location), values(values) {}
    void apply(Program* program) override;

private:
    const float* values;
};

// An array of four vec4 (sixteen floats): glUniform4fv with count 4.
class Vector4fUniformState : public UniformState {
public:
    static constexpr int COUNT = 4;
    Vector4fUniformState(int location, const float* values) : UniformState(location), values(values) {}
    void apply(Program* program) override;

private:
    const float* values;
};

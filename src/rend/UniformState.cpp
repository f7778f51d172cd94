// Uniform states: the GL upload of each kind.
#include "rend/UniformState.h"

#include "rend/DeviceError.h"
#include "rend/GLCallCounter.h"
#include "rend/Program.h"

namespace {
// Gives the name that checkGL reports the error under, or null when a state is applied without a
// program.
const char* programName(Program* program)
{
    return program ? program->name().c_str() : nullptr;
}
}

void FloatUniformState::apply(Program* program)
{
    // The counter gets the location and the value itself, both as doubles.
    GLCallCounter::countUniform("glUniform1f", {double(location), *value});
    glUniform1f(location, *value);
    checkGL("FloatUniformState::apply", programName(program));
}

void Vector3fUniformState::apply(Program* program)
{
    // The vector kinds record the count instead of the values; with COUNT 4, values must point at
    // 12 floats here and 16 in the vec4 kind.
    GLCallCounter::countUniform("glUniform3fv", {double(location), double(COUNT)});
    glUniform3fv(location, COUNT, values);
    checkGL("Vector3fUniformState::apply", programName(program));
}

void Vector4fUniformState::apply(Program* program)
{
    GLCallCounter::countUniform("glUniform4fv", {double(location), double(COUNT)});
    glUniform4fv(location, COUNT, values);
    checkGL("Vector4fUniformState::apply", programName(program));
}

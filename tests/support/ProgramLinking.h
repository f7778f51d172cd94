// Programs for GL tests, linked from source text; a program that does not
// link fails the running test (the compiler's words are in the test's log).
#pragma once

#include "rend/Program.h"
#include "rend/Shader.h"

#include <gtest/gtest.h>

#include <string>

// The shaders are named name + ".vert" and name + ".frag".
inline Ref<Program> linkedProgram(const std::string& vertex, const std::string& fragment,
                                  const std::string& name = "test")
{
    Ref<Program> program(new Program(name));
    program->setShader(StageVertex, Ref<Shader>(new Shader(name + ".vert", vertex, StageVertex)));
    program->setShader(StageFragment, Ref<Shader>(new Shader(name + ".frag", fragment, StageFragment)));
    EXPECT_TRUE(program->compile()) << name << " does not link";
    return program;
}

// Shader stages: compilation and its info-log report.
#include "rend/Shader.h"

#include "rend/DeviceError.h"
#include "rend/GLTable.h"

#include <iterator>

namespace {
// The rows follow the ShaderStage values, so stage 1 (StageFragment) maps to GL_FRAGMENT_SHADER.
// The static_assert stops the table and ShaderStageCount from drifting apart.
constexpr GLenum STAGES[] = {
    GL_VERTEX_SHADER,       GL_FRAGMENT_SHADER,        GL_GEOMETRY_SHADER,
    GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_COMPUTE_SHADER,
};
static_assert(std::size(STAGES) == ShaderStageCount);
}

GLenum shaderStageEnum(int stage)
{
    return tableEntry(STAGES, stage);
}

Shader::Shader(std::string name, std::string source, int stage)
    : shaderName(std::move(name)), shaderSource(std::move(source)), shaderStage(stage)
{
}

Shader::~Shader()
{
    destroy();
}

void Shader::destroy()
{
    if (glName == 0)
        return;
    glDeleteShader(glName);
    checkGL("Shader::destroy");
    glName = 0;
}

bool Shader::compile()
{
    // Compiling again replaces the old GL shader instead of leaking it.
    destroy();
    glName = glCreateShader(shaderStageEnum(shaderStage));
    checkGL("Shader::compile");
    // glCreateShader returns 0 when it fails, and that is reported as false with no compile
    // attempt.
    if (glName == 0)
        return false;
    const char* text = shaderSource.c_str();
    // Passing the length makes GL take exactly the string's bytes instead of scanning for a
    // terminator.
    const GLint length = static_cast<GLint>(shaderSource.size());
    glShaderSource(glName, 1, &text, &length);
    checkGL("Shader::compile");
    glCompileShader(glName);
    checkGL("Shader::compile");
    GLint status = GL_FALSE;
    glGetShaderiv(glName, GL_COMPILE_STATUS, &status);
    checkGL("Shader::compile");
    CheckShaderError(glName, __LINE__, shaderName.c_str());
    if (status == GL_TRUE)
        return true;
    // Deleting the failed shader leaves glName at 0, so isCompiled reports false and a later
    // compile starts clean.
    destroy();
    return false;
}

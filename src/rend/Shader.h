// One GLSL stage: its expanded source and, once compiled, its GL shader.
#pragma once

#include "core/Object.h"
#include "rend/GLTable.h"

#include <GL/glew.h>

#include <string>

enum ShaderStage : int {
    StageVertex = 0,
    StageFragment = 1,
    StageGeometry = 2,
    StageTessControl = 3,
    StageTessEvaluation = 4,
    StageCompute = 5,
    ShaderStageCount = 6
};

// GL shader type of a stage; OUTSIDE_TABLE (rend/GLTable.h) outside the table.
GLenum shaderStageEnum(int stage);

class Shader : public Object {
public:
    Shader(std::string name, std::string source, int stage);
    ~Shader() override;

    // Compiles the whole source as one string. The info log goes to the log
    // on success too, so warnings show; a failed shader is deleted again.
    bool compile();
    bool isCompiled() const { return glName != 0; }

    const std::string& name() const { return shaderName; }
    const std::string& source() const { return shaderSource; }
    int stage() const { return shaderStage; }
    GLuint handle() const { return glName; }

private:
    void destroy();

    std::string shaderName;
    std::string shaderSource;
    int shaderStage;
    GLuint glName = 0;
};

// A linked GPU program with name-keyed maps of its samplers, uniforms,
// attributes and uniform blocks, and the sampler objects of its units.
#pragma once

#include "core/Object.h"
#include "rend/Sampler.h"
#include "rend/Shader.h"

#include <GL/glew.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The fifteen standard matrix uniforms the device feeds by name; slots 0-10
// are 4x4 matrices, 11-14 are 3x3.
enum StandardUniform : int {
    UniformProjectionMatrix = 0,
    UniformProjectionMatrixInverse = 1,
    UniformModelViewMatrix = 2,
    UniformModelViewMatrixInverse = 3,
    UniformModelViewProjectionMatrix = 4,
    UniformModelViewProjectionMatrixInverse = 5,
    UniformViewMatrix = 6,
    UniformViewMatrixInverse = 7,
    UniformTextureMatrix = 8,
    UniformWorldMatrix = 9,
    UniformShadowMatrix = 10,
    UniformNormalMatrix = 11,
    UniformNormalMatrixInverse = 12,
    UniformWorldNormalMatrix = 13,
    UniformViewNormalMatrix = 14,
    StandardUniformCount = 15
};

// Name of a standard slot; nullptr outside the table.
const char* standardUniformName(int slot);

class Program : public Object {
public:
    struct SamplerInfo {
        int unit;
        GLenum type;
    };
    struct UniformInfo {
        // For a member of a uniform block: its byte offset in the block.
        int location;
        GLenum type;
        int components;
        // -1 when the uniform is not in a block.
        int block;
    };
    struct AttributeInfo {
        int location;
        GLenum type;
        int components;
    };
    struct UniformBlockInfo {
        // Also the block's binding point.
        int index;
        int size;
    };
    // Hashes a name held as std::string, std::string_view or C text alike, so
    // that a look-up by any of them builds no string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    template <class Info>
    using NameMap = std::unordered_map<std::string, Info, NameHash, std::equal_to<>>;
    using SamplerMap = NameMap<SamplerInfo>;
    using UniformMap = NameMap<UniformInfo>;
    using AttributeMap = NameMap<AttributeInfo>;
    using UniformBlockMap = NameMap<UniformBlockInfo>;

    explicit Program(std::string name = std::string());
    ~Program() override;

    void setShader(int stage, const Ref<Shader>& shader);
    const Ref<Shader>& shader(int stage) const { return shaders[stage]; }

    // Compiles the stages that need it, links (capturing the given varyings
    // when there are any) and fills the maps. Failures are logged and give
    // false with no GL program left behind.
    bool compile(int varyingCount = 0, const char* const* varyings = nullptr, int bufferMode = 0);
    // bufferMode: 0 interleaved, 1 separate.
    void transformFeedbackVaryings(int bufferMode, const char* const* names, int count);
    // glValidateProgram and its status.
    bool validate();
    // Reads back the linked program's samplers (assigning units 0, 1, 2...),
    // uniforms, attributes and uniform blocks, and the standard-uniform mask.
    void populateMaps();
    void bind();
    void unbind();
    // Deletes the GL program and forgets the sampler, uniform and attribute maps.
    void destroy();

    // Creates a sampler object with the state for the unit of a sampler
    // name; false for an unknown name or a unit that already has one.
    bool addSampler(const std::string& samplerName, const SamplerState& state);

    // Each setter does nothing, silently, for a name the program lacks.
    void setUniform1f(std::string_view name, float value);
    // Always five values.
    void setUniform1fv(std::string_view name, const float* values);
    void setUniform2f(std::string_view name, float x, float y);
    void setUniform3f(std::string_view name, float x, float y, float z);
    // An array of count 3-vectors.
    void setUniform3fv(std::string_view name, int count, const float* values);
    // Its GL check is named "Program::setUniform4f": the name the loading
    // screen's colour is reported under.
    void setUniform4fv(std::string_view name, const float* values);
    // Row-major matrices: uploaded with transpose set.
    void setUniformMatrix3fv(std::string_view name, const float* values);
    void setUniformMatrix4fv(std::string_view name, const float* values);

    // True when the linked program has the standard uniform of the slot.
    bool usesStandardUniform(int slot) const
    {
        return slot >= 0 && slot < StandardUniformCount && (standardMask & (1u << slot)) != 0;
    }
    // The standard matrices at locations found once when linking: the device
    // sends them for every drawable, so no name is looked up. A slot the
    // program does not use is skipped.
    void setStandardMatrix4(int slot, const float* values);
    void setStandardMatrix3(int slot, const float* values);

    const std::string& name() const { return programName; }
    GLuint handle() const { return glName; }
    unsigned standardUniformMask() const { return standardMask; }
    // The device adds to the sampler map when it binds an unknown name.
    SamplerMap& samplers() { return samplerMap; }
    const SamplerMap& samplers() const { return samplerMap; }
    const UniformMap& uniforms() const { return uniformMap; }
    const AttributeMap& attributes() const { return attributeMap; }
    const UniformBlockMap& uniformBlocks() const { return uniformBlockMap; }
    const std::vector<Ref<Sampler>>& samplerObjects() const { return samplerList; }
    const std::vector<int>& samplerUnits() const { return samplerUnitList; }

private:
    const UniformInfo* findUniform(std::string_view name) const;
    bool compileStages();
    void failCompile(bool rasterizerDiscard);

    Ref<Shader> shaders[ShaderStageCount];
    SamplerMap samplerMap;
    UniformMap uniformMap;
    AttributeMap attributeMap;
    UniformBlockMap uniformBlockMap;
    std::vector<Ref<Sampler>> samplerList;
    std::vector<int> samplerUnitList;
    std::string programName;
    GLuint glName = 0;
    unsigned standardMask = 0;
    int standardLocations[StandardUniformCount] = {};
};

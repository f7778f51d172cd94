// Programs: linking every stage combination, reading back what the linker
// kept, sampler objects, and the uniform setters.
#include "rend/Program.h"

#include "core/Log.h"
#include "rend/DeviceError.h"
#include "rend/GLTable.h"

#include <algorithm>
#include <iterator>

namespace {

// Indexed by StandardUniform slot, so the order here must match the enum: slot 4 reads
// "ModelViewProjectionMatrix", and populateMaps sets bit 4 (0x10) of the mask when the program has
// it.
constexpr const char* STANDARD_UNIFORMS[] = {
    "ProjectionMatrix",
    "ProjectionMatrixInverse",
    "ModelViewMatrix",
    "ModelViewMatrixInverse",
    "ModelViewProjectionMatrix",
    "ModelViewProjectionMatrixInverse",
    "ViewMatrix",
    "ViewMatrixInverse",
    "TextureMatrix",
    "WorldMatrix",
    "ShadowMatrix",
    "NormalMatrix",
    "NormalMatrixInverse",
    "WorldNormalMatrix",
    "ViewNormalMatrix",
};
// Adding an enum value without a name here, or the reverse, stops the build instead of shifting
// every later slot.
static_assert(std::size(STANDARD_UNIFORMS) == StandardUniformCount);

// Indexed by the bufferMode argument of transformFeedbackVaryings: 0 gives interleaved, 1
// separate.
constexpr GLenum BUFFER_MODES[] = {GL_INTERLEAVED_ATTRIBS, GL_SEPARATE_ATTRIBS};
static_assert(std::size(BUFFER_MODES) == 2);

// Inclusive on both ends; the callers rely on the GL enum values of each family being contiguous
// between the two named bounds.
bool inRange(GLenum type, GLenum first, GLenum last)
{
    return type >= first && type <= last;
}

// Uniform types that take a texture (or image) unit.
bool isSamplerType(GLenum type)
{
    // These three image types are rejected before the range tests below, so they get neither a
    // unit nor a map entry even though they sit inside the image range tested there.
    if (type == GL_IMAGE_CUBE_MAP_ARRAY || type == GL_INT_IMAGE_CUBE_MAP_ARRAY ||
        type == GL_UNSIGNED_INT_IMAGE_CUBE_MAP_ARRAY)
        return false;
    // Five contiguous blocks of sampler and image enums; a type in any of them is treated as
    // needing a texture or image unit in populateMaps.
    return inRange(type, GL_SAMPLER_1D, GL_SAMPLER_2D_RECT_SHADOW) ||
           inRange(type, GL_SAMPLER_1D_ARRAY, GL_SAMPLER_CUBE_SHADOW) ||
           inRange(type, GL_INT_SAMPLER_1D, GL_UNSIGNED_INT_SAMPLER_BUFFER) ||
           inRange(type, GL_IMAGE_1D, GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY) ||
           inRange(type, GL_SAMPLER_2D_MULTISAMPLE, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY);
}

// Uniform types that hold values.
bool isPlainType(GLenum type)
{
    // Scalars, float and double vectors and matrices, unsigned vectors and atomic counters count
    // as plain; int and bool vectors are not listed here, so populateMaps puts them in no map.
    switch (type) {
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_DOUBLE:
    case GL_UNSIGNED_INT_VEC2:
    case GL_UNSIGNED_INT_VEC3:
    case GL_UNSIGNED_INT_VEC4:
    case GL_UNSIGNED_INT_ATOMIC_COUNTER:
        return true;
    default:
        return inRange(type, GL_FLOAT_VEC2, GL_FLOAT_MAT4) || inRange(type, GL_FLOAT_MAT2x3, GL_FLOAT_MAT4x3) ||
               inRange(type, GL_DOUBLE_MAT2, GL_DOUBLE_MAT4x3) || inRange(type, GL_DOUBLE_VEC2, GL_DOUBLE_VEC4);
    }
}

// Base type and component count of a reported type; other types keep
// their type and count their array elements.
void normalise(GLenum reported, GLint arraySize, GLenum& base, int& components)
{
    struct Row {
        GLenum reported;
        GLenum base;
        int components;
    };
    // Only the float, int and bool families are folded to a base type. GL_FLOAT_MAT3 becomes
    // GL_FLOAT with 9 components, while a uniform declared float[4] still gets 1, because the
    // array size is used only for types missing from the table.
    static constexpr Row TABLE[] = {
        {GL_FLOAT, GL_FLOAT, 1},      {GL_FLOAT_VEC2, GL_FLOAT, 2}, {GL_FLOAT_VEC3, GL_FLOAT, 3},
        {GL_FLOAT_VEC4, GL_FLOAT, 4}, {GL_FLOAT_MAT2, GL_FLOAT, 4}, {GL_FLOAT_MAT3, GL_FLOAT, 9},
        {GL_FLOAT_MAT4, GL_FLOAT, 16}, {GL_INT, GL_INT, 1},         {GL_INT_VEC2, GL_INT, 2},
        {GL_INT_VEC3, GL_INT, 3},     {GL_INT_VEC4, GL_INT, 4},     {GL_BOOL, GL_BOOL, 1},
        {GL_BOOL_VEC2, GL_BOOL, 2},   {GL_BOOL_VEC3, GL_BOOL, 3},   {GL_BOOL_VEC4, GL_BOOL, 4},
    };
    static_assert(std::size(TABLE) == 15);
    for (const Row& row : TABLE)
        if (row.reported == reported) {
            base = row.base;
            components = row.components;
            return;
        }
    // Fallback for any type not in the table, e.g. GL_DOUBLE_VEC2 reported with size 3 keeps
    // GL_DOUBLE_VEC2 and gets 3 components.
    base = reported;
    components = arraySize;
}

} // namespace

const char* standardUniformName(int slot)
{
    if (slot < 0 || slot >= StandardUniformCount)
        return nullptr;
    return STANDARD_UNIFORMS[slot];
}

Program::Program(std::string name) : programName(std::move(name)) {}

Program::~Program()
{
    if (glName != 0)
        destroy();
}

void Program::setShader(int stage, const Ref<Shader>& shader)
{
    if (stage < 0 || stage >= ShaderStageCount)
        return;
    shaders[stage] = shader;
}

bool Program::compileStages()
{
    // The vertex, fragment and geometry stages are each optional here and are compiled only when
    // not compiled yet; each present one is attached to glName, which compile has just created.
    for (int stage : {StageVertex, StageFragment, StageGeometry}) {
        Shader* shader = shaders[stage].get();
        if (!shader)
            continue;
        if (!shader->isCompiled() && !shader->compile())
            return false;
        glAttachShader(glName, shader->handle());
        checkGL("Program::compile");
    }
    // A control stage without an evaluation stage fails before anything of either is attached.
    if (shaders[StageTessControl]) {
        if (!shaders[StageTessEvaluation]) {
            Log::instance().report(modulePath(__FILE__), "Program::compile", __LINE__,
                                   "You need to supply a tesselation evaluation shader");
            return false;
        }
        if (!shaders[StageTessControl]->compile() || !shaders[StageTessEvaluation]->compile())
            return false;
        glAttachShader(glName, shaders[StageTessControl]->handle());
        checkGL("Program::compile");
        glAttachShader(glName, shaders[StageTessEvaluation]->handle());
        checkGL("Program::compile");
    }
    if (shaders[StageCompute]) {
        if (!shaders[StageCompute]->compile())
            return false;
        glAttachShader(glName, shaders[StageCompute]->handle());
        checkGL("Program::compile");
    }
    return true;
}

// The discard flag is turned off first so a failed link leaves no global state behind. The object
// error check runs before destroy because it needs glName still to exist.
void Program::failCompile(bool rasterizerDiscard)
{
    if (rasterizerDiscard) {
        glDisable(GL_RASTERIZER_DISCARD);
        checkGL("Program::compile");
    }
    CheckObjectError(glName, __LINE__, programName.c_str());
    destroy();
}

bool Program::compile(int varyingCount, const char* const* varyings, int bufferMode)
{
    // At least one of vertex, tessellation or compute must be set; a fragment-only program is
    // refused here.
    if (!shaders[StageVertex] && !shaders[StageTessControl] && !shaders[StageTessEvaluation] &&
        !shaders[StageCompute]) {
        Log::instance().report(modulePath(__FILE__), "Program::compile", __LINE__,
                               "You need to supply either a compute shader or tesselation control and eval shaders");
        return false;
    }
    // Linking again starts from a fresh GL program.
    if (glName != 0)
        destroy();
    glName = glCreateProgram();
    checkGL("Program::compile");

    // When a stage fails, the program object made above is deleted and glName returns to 0, so the
    // destructor has nothing left to delete.
    if (!compileStages()) {
        // No half-built program stays behind.
        destroy();
        return false;
    }

    bool rasterizerDiscard = false;
    // Varyings must be declared before glLinkProgram, so this block has to stay ahead of the link
    // below.
    if (varyingCount > 0 && varyings) {
        transformFeedbackVaryings(bufferMode, varyings, varyingCount);
        // Nothing is drawn while capturing: the program may lack a fragment stage.
        glEnable(GL_RASTERIZER_DISCARD);
        checkGL("Program::compile");
        rasterizerDiscard = true;
    }

    glLinkProgram(glName);
    checkGL("Program::compile");
    GLint linked = GL_FALSE;
    glGetProgramiv(glName, GL_LINK_STATUS, &linked);
    checkGL("Program::compile");
    if (linked != GL_TRUE) {
        failCompile(rasterizerDiscard);
        return false;
    }

    // The maps are filled before validation; if validation fails, failCompile's destroy empties
    // them again.
    populateMaps();
    const bool valid = validate();
    // Discard is dropped on every path after the link: here for success or invalid, and in
    // failCompile for a failed link.
    if (rasterizerDiscard) {
        glDisable(GL_RASTERIZER_DISCARD);
        checkGL("Program::compile");
    }
    if (valid) {
        CheckObjectError(glName, __LINE__, programName.c_str());
        return true;
    }
    failCompile(false);
    return false;
}

void Program::transformFeedbackVaryings(int bufferMode, const char* const* names, int count)
{
    // Only 0 and 1 have entries in BUFFER_MODES.
    const GLenum mode = tableEntry(BUFFER_MODES, bufferMode);
    glTransformFeedbackVaryings(glName, count, names, mode);
    checkGL("Program::transformFeedbackVaryings");
}

bool Program::validate()
{
    glValidateProgram(glName);
    checkGL("Program::validate");
    GLint valid = GL_FALSE;
    glGetProgramiv(glName, GL_VALIDATE_STATUS, &valid);
    checkGL("Program::validate");
    return valid == GL_TRUE;
}

// Needs the linked program bound because glUniform1i below sets sampler units on the current
// program; it is unbound again before the standard uniforms are looked up.
void Program::populateMaps()
{
    const GLboolean isProgram = glIsProgram(glName);
    checkGL("Program::populateMaps");
    if (!isProgram)
        return;
    glUseProgram(glName);
    checkGL("Program::populateMaps");

    GLint count = 0, maxLength = 0;
    glGetProgramiv(glName, GL_ACTIVE_UNIFORMS, &count);
    checkGL("Program::populateMaps");
    glGetProgramiv(glName, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    checkGL("Program::populateMaps");
    // At least two bytes, so a program with no active uniforms (maxLength 0) still has a usable
    // buffer; the attribute and block passes below only ever grow it.
    std::vector<char> buffer(static_cast<size_t>(std::max(maxLength, 1)) + 1, '\0');

    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(glName, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length, &size, &type,
                           buffer.data());
        checkGL("Program::populateMaps");
        // The returned length is used, not the terminator, so the name is exactly what GL wrote.
        const std::string fullName(buffer.data(), static_cast<size_t>(std::max(length, 0)));
        // Arrays are kept under their bare name.
        const std::string key = fullName.substr(0, fullName.find("[0]"));

        if (isSamplerType(type)) {
            const GLint location = glGetUniformLocation(glName, fullName.c_str());
            checkGL("Program::populateMaps");
            // Units follow the order GL reports samplers in: the first sampler gets 0, the next 1,
            // since the size is taken before the new entry goes in.
            const int unit = static_cast<int>(samplerMap.size());
            glUniform1i(location, unit);
            checkGL("Program::populateMaps");
            samplerMap.emplace(key, SamplerInfo{unit, type});
        } else if (isPlainType(type)) {
            const GLint location = glGetUniformLocation(glName, fullName.c_str());
            checkGL("Program::populateMaps");
            UniformInfo info{location, type, 1, -1};
            normalise(type, size, info.type, info.components);
            const GLuint index = static_cast<GLuint>(i);
            GLint block = -1, offset = -1;
            glGetActiveUniformsiv(glName, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            checkGL("Program::populateMaps");
            glGetActiveUniformsiv(glName, 1, &index, GL_UNIFORM_OFFSET, &offset);
            checkGL("Program::populateMaps");
            // A uniform inside a block has no usable location, so its byte offset in the block and
            // the block index are stored instead; a default-block uniform keeps location and block
            // -1.
            if (block >= 0 && offset >= 0) {
                info.location = offset;
                info.block = block;
            }
            uniformMap.emplace(key, info);
        }
    }

    glGetProgramiv(glName, GL_ACTIVE_ATTRIBUTES, &count);
    checkGL("Program::populateMaps");
    glGetProgramiv(glName, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    checkGL("Program::populateMaps");
    if (static_cast<size_t>(maxLength) + 1 > buffer.size())
        buffer.resize(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(glName, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length, &size, &type,
                          buffer.data());
        checkGL("Program::populateMaps");
        const std::string attributeName(buffer.data(), static_cast<size_t>(std::max(length, 0)));
        // The built-in instance index is reported as an active attribute by some drivers but is no
        // vertex input, so it is left out of the map.
        if (attributeName == "gl_InstanceID")
            continue;
        AttributeInfo info{-1, type, 1};
        normalise(type, size, info.type, info.components);
        // Queried by name rather than by index i, because active-attribute indices are not vertex
        // locations.
        info.location = glGetAttribLocation(glName, attributeName.c_str());
        checkGL("Program::populateMaps");
        attributeMap.emplace(attributeName, info);
    }

    glGetProgramiv(glName, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    checkGL("Program::populateMaps");
    glGetProgramiv(glName, GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH, &maxLength);
    checkGL("Program::populateMaps");
    if (static_cast<size_t>(maxLength) + 1 > buffer.size())
        buffer.resize(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        glGetActiveUniformBlockName(glName, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length,
                                    buffer.data());
        checkGL("Program::populateMaps");
        const std::string blockName(buffer.data(), static_cast<size_t>(std::max(length, 0)));
        GLint dataSize = 0;
        glGetActiveUniformBlockiv(glName, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
        checkGL("Program::populateMaps");
        const GLuint index = glGetUniformBlockIndex(glName, blockName.c_str());
        checkGL("Program::populateMaps");
        // Each block is bound to the binding point of its own index.
        glUniformBlockBinding(glName, index, index);
        checkGL("Program::populateMaps");
        uniformBlockMap.emplace(blockName, UniformBlockInfo{static_cast<int>(index), dataSize});
    }

    glUseProgram(0);
    checkGL("Program::populateMaps");

    // Rebuilt from scratch so a relinked program keeps no bits of an earlier one.
    standardMask = 0;
    for (int slot = 0; slot < StandardUniformCount; ++slot) {
        const GLint location = glGetUniformLocation(glName, STANDARD_UNIFORMS[slot]);
        checkGL("Program::populateMaps");
        // Only names that reached uniformMap count. A name GL can locate but that populateMaps did
        // not store, such as an unhandled type, is logged instead of getting a bit.
        const UniformInfo* standard = findUniform(STANDARD_UNIFORMS[slot]);
        if (standard) {
            standardMask |= 1u << slot;
            standardLocations[slot] = standard->location;
        } else if (location >= 0)
            Log::instance().printf("found missing uniform %s at location %d", STANDARD_UNIFORMS[slot], location);
    }
}

void Program::bind()
{
    glUseProgram(glName);
    checkGL("Program::bind");
    // Each sampler object goes to the unit recorded beside it at the same index in
    // samplerUnitList.
    for (size_t i = 0; i < samplerList.size(); ++i)
        samplerList[i]->bind(samplerUnitList[i]);
}

void Program::unbind()
{
    // Samplers are released before the program is unbound, the reverse of bind.
    for (size_t i = 0; i < samplerList.size(); ++i)
        samplerList[i]->unbind(samplerUnitList[i]);
    glUseProgram(0);
    checkGL("Program::unbind");
}

void Program::destroy()
{
    // glDeleteProgram ignores 0, so destroy is harmless on a program that was never created.
    glDeleteProgram(glName);
    checkGL("Program::destroy");
    glName = 0;
    // samplerList and samplerUnitList are not cleared, so sampler objects added earlier stay and
    // still bind after a relink.
    samplerMap.clear();
    uniformMap.clear();
    attributeMap.clear();
    // Blocks and the mask describe the deleted program too.
    uniformBlockMap.clear();
    standardMask = 0;
}

bool Program::addSampler(const std::string& samplerName, const SamplerState& state)
{
    auto found = samplerMap.find(samplerName);
    if (found == samplerMap.end())
        return false;
    const int unit = found->second.unit;
    // One sampler object per unit: a second call for the same name, or for another name on the
    // same unit, returns false and creates nothing.
    if (std::find(samplerUnitList.begin(), samplerUnitList.end(), unit) != samplerUnitList.end())
        return false;
    Ref<Sampler> sampler(new Sampler);
    sampler->create();
    sampler->setSamplerState(state);
    samplerUnitList.push_back(unit);
    samplerList.push_back(sampler);
    return true;
}

const Program::UniformInfo* Program::findUniform(std::string_view name) const
{
    // The transparent hash and std::equal_to<> let the string_view be looked up without building a
    // std::string.
    auto found = uniformMap.find(name);
    return found == uniformMap.end() ? nullptr : &found->second;
}

void Program::setUniform1f(std::string_view name, float value)
{
    if (const UniformInfo* info = findUniform(name)) {
        // Acts on the currently bound program, so bind must have been called first.
        glUniform1f(info->location, value);
        checkGL("Program::setUniform1f", programName.c_str());
    }
}

void Program::setUniform1fv(std::string_view name, const float* values)
{
    if (const UniformInfo* info = findUniform(name)) {
        glUniform1fv(info->location, 5, values);
        checkGL("Program::setUniform1fv", programName.c_str());
    }
}

void Program::setUniform2f(std::string_view name, float x, float y)
{
    if (const UniformInfo* info = findUniform(name)) {
        glUniform2f(info->location, x, y);
        checkGL("Program::setUniform2f", programName.c_str());
    }
}

void Program::setUniform3f(std::string_view name, float x, float y, float z)
{
    if (const UniformInfo* info = findUniform(name)) {
        glUniform3f(info->location, x, y, z);
        checkGL("Program::setUniform3f", programName.c_str());
    }
}

void Program::setUniform3fv(std::string_view name, int count, const float* values)
{
    if (const UniformInfo* info = findUniform(name)) {
        glUniform3fv(info->location, count, values);
        checkGL("Program::setUniform3fv", programName.c_str());
    }
}

void Program::setUniform4fv(std::string_view name, const float* values)
{
    if (const UniformInfo* info = findUniform(name)) {
        glUniform4fv(info->location, 1, values);
        checkGL("Program::setUniform4f", programName.c_str());
    }
}

void Program::setUniformMatrix3fv(std::string_view name, const float* values)
{
    if (const UniformInfo* info = findUniform(name)) {
        // The transpose flag set means callers pass matrices in row-major order.
        glUniformMatrix3fv(info->location, 1, GL_TRUE, values);
        checkGL("Program::setUniformMatrix3fv", programName.c_str());
    }
}

void Program::setUniformMatrix4fv(std::string_view name, const float* values)
{
    if (const UniformInfo* info = findUniform(name)) {
        glUniformMatrix4fv(info->location, 1, GL_TRUE, values);
        checkGL("Program::setUniformMatrix4fv", programName.c_str());
    }
}

void Program::setStandardMatrix4(int slot, const float* values)
{
    // Also rejects slots outside 0 to 14, so standardLocations is only read at a slot whose bit
    // populateMaps set.
    if (!usesStandardUniform(slot))
        return;
    glUniformMatrix4fv(standardLocations[slot], 1, GL_TRUE, values);
    checkGL("Program::setUniformMatrix4fv", programName.c_str());
}

void Program::setStandardMatrix3(int slot, const float* values)
{
    if (!usesStandardUniform(slot))
        return;
    // Slots 11 to 14 are the 3x3 normal matrices; no check is made that the slot given here is one
    // of them.
    glUniformMatrix3fv(standardLocations[slot], 1, GL_TRUE, values);
    checkGL("Program::setUniformMatrix3fv", programName.c_str());
}

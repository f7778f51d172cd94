// Texture base: the enumeration tables, their name look-ups, the state cache
// and the GL calls shared by every kind.
#include "rend/Texture.h"

#include "core/Log.h"
#include "rend/DeviceError.h"
#include "rend/GLTable.h"

#include <cstring>
#include <iterator>

namespace {

// The rows follow the texture kind values, so textureTarget(kind) is a plain index. The
// static_assert keeps the row count equal to TextureKindCount.
constexpr GLenum TARGETS[] = {
    GL_TEXTURE_1D,
    GL_TEXTURE_1D_ARRAY,
    GL_TEXTURE_2D,
    GL_TEXTURE_2D_ARRAY,
    GL_TEXTURE_2D_MULTISAMPLE,
    GL_TEXTURE_2D_MULTISAMPLE_ARRAY,
    GL_TEXTURE_3D,
    GL_TEXTURE_CUBE_MAP,
    GL_RENDERBUFFER,
    GL_TEXTURE_BUFFER,
    GL_TEXTURE_RECTANGLE,
};
static_assert(std::size(TARGETS) == TextureKindCount);

// Each row is indexed by its format value and holds the name, the internal format, and the GL
// format, type and channel count used with it. The three compressed rows have no name, so they can
// be chosen by value but are never found by findTextureFormat. The last all-zero row is the
// FormatNone fallback.
constexpr TextureFormatInfo FORMATS[] = {
    {"red_8", GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1},
    {"red_green_88", GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2},
    {"rgb_888", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3},
    {"rgba_8888", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {"depth_16", GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1},
    {"depth_24", GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, 1},
    {"depth_32", GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_FLOAT, 1},
    {"depth_stencil_24_8", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 2},
    {"red_fp16", GL_R16F, GL_RED, GL_HALF_FLOAT, 1},
    {"red_fp32", GL_R32F, GL_RED, GL_FLOAT, 1},
    {"depth_fp32", GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 1},
    {"rgba_fp16", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4},
    {"rgba_fp32", GL_RGBA32F, GL_RGBA, GL_FLOAT, 4},
    {"rgb_fp32", GL_RGB32F, GL_RGB, GL_FLOAT, 3},
    {"red_green_fp32", GL_RG32F, GL_RG, GL_FLOAT, 2},
    {"depth_stencil_fp32_8", GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 2},
    {nullptr, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0},
    {nullptr, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0},
    {nullptr, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
static_assert(std::size(FORMATS) == TextureFormatCount);

// FILTERS and FILTER_NAMES are parallel tables: the name at an index belongs to the enum at the
// same index. For example, "linear" is at index 1 and gives GL_LINEAR.
constexpr GLenum FILTERS[] = {
    GL_NEAREST,
    GL_LINEAR,
    GL_NEAREST_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_NEAREST,
    GL_NEAREST_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_LINEAR,
};
static_assert(std::size(FILTERS) == TextureFilterCount);

constexpr const char* FILTER_NAMES[] = {
    "nearest",
    "linear",
    "nearest mipmap nearest",
    "linear mipmap nearest",
    "nearest mipmap linear",
    "linear mipmap linear",
};
static_assert(std::size(FILTER_NAMES) == TextureFilterCount);

// Wrap indices follow this order, so SamplerState's default wrap of 1 means GL_REPEAT.
constexpr GLenum WRAPS[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT};
static_assert(std::size(WRAPS) == TextureWrapCount);

// Pairs a name with a wrap index, so that several names can map to the same index.
struct NamedIndex {
    const char* name;
    int index;
};

// "clamp" is kept as a second name for clamping to the edge.
constexpr NamedIndex WRAP_NAMES[] = {
    {"edge", WrapEdge},
    {"repeat", WrapRepeat},
    {"border", WrapBorder},
    {"mirrored repeat", WrapMirroredRepeat},
    {"clamp", WrapEdge},
};

// These are parallel to COMPARE_FUNCTION_NAMES. SamplerState's default function of 2 is "lequal",
// which gives GL_LEQUAL.
constexpr GLenum COMPARE_FUNCTIONS[] = {
    GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_GEQUAL, GL_GREATER, GL_NEVER,
};
static_assert(std::size(COMPARE_FUNCTIONS) == CompareFunctionCount);

constexpr const char* COMPARE_FUNCTION_NAMES[] = {
    "always", "less", "lequal", "equal", "nequal", "gequal", "greater", "never",
};
static_assert(std::size(COMPARE_FUNCTION_NAMES) == CompareFunctionCount);

// Index 0 turns comparison on and index 1 turns it off, which matches SamplerState's default
// compareMode of 1, "none".
constexpr GLenum COMPARE_MODES[] = {GL_COMPARE_REF_TO_TEXTURE, GL_NONE};
static_assert(std::size(COMPARE_MODES) == CompareModeCount);

constexpr const char* COMPARE_MODE_NAMES[] = {"ref", "none"};
static_assert(std::size(COMPARE_MODE_NAMES) == CompareModeCount);

// A swizzle index picks one of these six sources by its position in the table.
constexpr GLenum SWIZZLES[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ONE, GL_ZERO};
static_assert(std::size(SWIZZLES) == SwizzleSourceCount);

// Face indices 0 to 5 run +X, +Y, +Z, then -X, -Y, -Z. This is not the alternating
// positive/negative order of the GL enums, so a face index must go through this table.
constexpr GLenum CUBE_FACES[] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};
static_assert(std::size(CUBE_FACES) == 6);

// Index of the first equal name, or -1.
template <class Table>
int findName(const Table& names, const char* name)
{
    // A null name matches nothing. Null table entries, such as the nameless format rows, are
    // skipped, and the first equal entry wins.
    if (!name)
        return -1;
    for (size_t i = 0; i < std::size(names); ++i)
        if (names[i] && std::strcmp(names[i], name) == 0)
            return static_cast<int>(i);
    return -1;
}

// The search runs over name and index pairs, so "clamp" and "edge" both set WrapEdge. An unknown
// or null name leaves wrap untouched.
void findWrap(const char* name, int& wrap)
{
    if (!name)
        return;
    for (const NamedIndex& entry : WRAP_NAMES)
        if (std::strcmp(entry.name, name) == 0) {
            wrap = entry.index;
            return;
        }
}

// A -1 from findName keeps the caller's value, so an unknown name falls back to whatever default
// was passed in.
void setIfFound(int found, int& value)
{
    if (found >= 0)
        value = found;
}

} // namespace

const TextureFormatInfo& textureFormatInfo(int format)
{
    // An index out of range, including a negative one, yields the all-zero FormatNone row instead
    // of reading outside the table.
    if (format < 0 || format >= TextureFormatCount)
        return FORMATS[FormatNone];
    return FORMATS[format];
}

// Each of these lookups reads its table through tableEntry, which gives OUTSIDE_TABLE for an index
// out of range.
GLenum textureTarget(int kind) { return tableEntry(TARGETS, kind); }
GLenum textureFilterEnum(int filter) { return tableEntry(FILTERS, filter); }
GLenum textureWrapEnum(int wrap) { return tableEntry(WRAPS, wrap); }
GLenum compareFunctionEnum(int function) { return tableEntry(COMPARE_FUNCTIONS, function); }
GLenum compareModeEnum(int mode) { return tableEntry(COMPARE_MODES, mode); }
GLenum swizzleEnum(int source) { return tableEntry(SWIZZLES, source); }
GLenum cubeFaceTarget(int face) { return tableEntry(CUBE_FACES, face); }

int findTextureFormat(const char* name)
{
    // A null name never matches, and neither do the nameless compressed rows, so both cases give
    // FormatNone.
    for (int i = 0; i < TextureFormatCount; ++i)
        if (name && FORMATS[i].name && std::strcmp(FORMATS[i].name, name) == 0)
            return i;
    return FormatNone;
}

void findTextureFilters(const char* mag, const char* min, int& magFilter, int& minFilter)
{
    // The two names are looked up separately, and an unknown name keeps its own old value. For
    // example, ("linear", "bogus") changes only magFilter.
    setIfFound(findName(FILTER_NAMES, mag), magFilter);
    setIfFound(findName(FILTER_NAMES, min), minFilter);
}

void findTextureWraps(const char* s, const char* t, const char* r, int& wrapS, int& wrapT, int& wrapR)
{
    // Each axis is resolved on its own, so only the named axes change.
    findWrap(s, wrapS);
    findWrap(t, wrapT);
    findWrap(r, wrapR);
}

void findCompareFunction(const char* name, int& function)
{
    setIfFound(findName(COMPARE_FUNCTION_NAMES, name), function);
}

void findCompareMode(const char* name, int& mode)
{
    setIfFound(findName(COMPARE_MODE_NAMES, name), mode);
}

Texture::Texture(int kind) : textureKind(kind) {}

Texture::~Texture()
{
    destroy();
}

void Texture::bind()
{
    // A render buffer has its own binding point; glBindTexture refuses it.
    if (textureKind == KindRenderBuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, glName);
        checkGL("Texture::bind");
        return;
    }
    glBindTexture(target(), glName);
    checkGL("Texture::bind");
}

void Texture::unbind()
{
    if (textureKind == KindRenderBuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        checkGL("Texture::unbind");
        return;
    }
    glBindTexture(target(), 0);
    checkGL("Texture::unbind");
}

void Texture::setFormat(int format)
{
    // Only the format and the cached swizzle change here, and no GL call is made. This lets
    // prepareCreate call it before the GL object exists.
    textureFormat = format;
    auto swizzle = [this](int r, int g, int b, int a) {
        cache.swizzleRed = r;
        cache.swizzleGreen = g;
        cache.swizzleBlue = b;
        cache.swizzleAlpha = a;
    };
    switch (format) {
    case FormatRed8:
    case FormatRedFP16:
    case FormatRedFP32:
        // One channel reads as opaque grey.
        swizzle(SwizzleRed, SwizzleRed, SwizzleRed, SwizzleOne);
        break;
    case FormatRedGreen88:
    case FormatRedGreenFP32:
        // Two channels read as grey with alpha.
        swizzle(SwizzleRed, SwizzleRed, SwizzleRed, SwizzleGreen);
        break;
    case FormatRGB888:
    case FormatRGBFP32:
        swizzle(SwizzleRed, SwizzleGreen, SwizzleBlue, SwizzleOne);
        break;
    case FormatRGBA8888:
    case FormatRGBAFP16:
    case FormatRGBAFP32:
        swizzle(SwizzleRed, SwizzleGreen, SwizzleBlue, SwizzleAlpha);
        break;
    case FormatDepth16:
    case FormatDepth24:
    case FormatDepth32:
    case FormatDepthStencil248:
        // Depth formats copy the depth value into all four channels.
        swizzle(SwizzleRed, SwizzleRed, SwizzleRed, SwizzleRed);
        break;
    // Formats not listed, such as the compressed ones and the fp32 depth formats, keep whatever
    // swizzle the cache already holds.
    default:
        break;
    }
}

void Texture::setTextureState(const TextureState& state)
{
    // A render buffer has no texture parameters, so the whole state is ignored for it.
    if (textureKind == KindRenderBuffer)
        return;
    // glTexParameteri acts on the texture bound to this target on the active unit, so this texture
    // must be bound before the call.
    const GLenum target = this->target();

    // Filters and wraps are sent only when they differ from the cache. For example, with
    // cache.wrapS 1 and state.wrapS 1 no call is made, while with state.wrapS 0 GL_CLAMP_TO_EDGE
    // is sent and the cache becomes 0.
    auto sendChanged = [&](GLenum parameter, int wanted, int& cached, GLenum value) {
        if (wanted == cached)
            return;
        glTexParameteri(target, parameter, static_cast<GLint>(value));
        checkGL("Texture::setTextureState");
        cached = wanted;
    };
    sendChanged(GL_TEXTURE_MAG_FILTER, state.magFilter, cache.magFilter, textureFilterEnum(state.magFilter));
    sendChanged(GL_TEXTURE_MIN_FILTER, state.minFilter, cache.minFilter, textureFilterEnum(state.minFilter));
    sendChanged(GL_TEXTURE_WRAP_S, state.wrapS, cache.wrapS, textureWrapEnum(state.wrapS));
    sendChanged(GL_TEXTURE_WRAP_T, state.wrapT, cache.wrapT, textureWrapEnum(state.wrapT));
    sendChanged(GL_TEXTURE_WRAP_R, state.wrapR, cache.wrapR, textureWrapEnum(state.wrapR));

    // Swizzles are sent on every call with no cache comparison, and only when isUncompressedFormat
    // accepts the texture's format.
    if (isUncompressedFormat(textureFormat)) {
        auto sendSwizzle = [&](GLenum parameter, int wanted, int& cached) {
            glTexParameteri(target, parameter, static_cast<GLint>(swizzleEnum(wanted)));
            checkGL("Texture::setTextureState");
            cached = wanted;
        };
        sendSwizzle(GL_TEXTURE_SWIZZLE_R, state.swizzleRed, cache.swizzleRed);
        sendSwizzle(GL_TEXTURE_SWIZZLE_G, state.swizzleGreen, cache.swizzleGreen);
        sendSwizzle(GL_TEXTURE_SWIZZLE_B, state.swizzleBlue, cache.swizzleBlue);
        sendSwizzle(GL_TEXTURE_SWIZZLE_A, state.swizzleAlpha, cache.swizzleAlpha);
    }

    // The compare mode is sent on every call. When comparison is on, the function is fixed at
    // GL_LEQUAL.
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, state.depthCompare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    checkGL("Texture::setTextureState");
    if (state.depthCompare) {
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        checkGL("Texture::setTextureState");
    }
    cache.depthCompare = state.depthCompare;
}

void Texture::destroy()
{
    if (glName == 0)
        return;
    // Each kind is deleted through its own GL call, in the same way bind picks its binding point.
    if (textureKind == KindRenderBuffer) {
        glDeleteRenderbuffers(1, &glName);
        checkGL("Texture::destroy");
    } else {
        glDeleteTextures(1, &glName);
        checkGL("Texture::destroy");
    }
    glName = 0;
    // A later creation makes a fresh GL object with GL's initial state; the
    // swizzle of the format is re-derived by setFormat then.
    cache = TextureState();
}

void Texture::prepareCreate(int width, int height, int depth, int format)
{
    // destroy runs before setFormat because it resets the cache. In the other order, the swizzle
    // derived from the format would be wiped.
    destroy();
    textureWidth = width;
    textureHeight = height;
    textureDepth = depth;
    setFormat(format);
}

bool Texture::sizeAllowed(const char* method, GLenum limitName, int width, int height, int depth)
{
    GLint limit = 0;
    // One limit is queried and all three sizes are checked against it. For example, with a limit
    // of 16384, 16384 x 1 x 1 passes, while 0 x 512 x 1 fails for being below 1.
    glGetIntegerv(limitName, &limit);
    checkGL(method);
    if (width >= 1 && height >= 1 && depth >= 1 && width <= limit && height <= limit && depth <= limit)
        return true;
    Log::instance().printf("%s: %d x %d x %d is outside the driver's sizes (1 to %d)", method, width, height, depth,
                           static_cast<int>(limit));
    return false;
}

void Texture::setMaxAnisotropy(float level, const char* method, const char* file, int line)
{
    // This applies to whatever texture is bound to this target. The caller's method, file and line
    // are passed to checkGL, so an error names the call site.
    glTexParameterf(target(), GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    checkGL(method, nullptr, file, line);
}

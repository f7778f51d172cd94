// GL texture objects of one kind each, and the small tables (kinds, formats,
// filters, wraps, compare functions, swizzles) that describe them by index.
#pragma once

#include "core/Object.h"
#include "rend/GLTable.h"
#include "rend/TextureState.h"

#include <GL/glew.h>

#include <string>

// Texture kinds; the index selects the GL target.
enum TextureKind : int {
    KindTexture1D = 0,
    KindTexture1DArray = 1,
    KindTexture2D = 2,
    KindTexture2DArray = 3,
    KindTexture2DMultisample = 4,
    KindTexture2DMultisampleArray = 5,
    KindTexture3D = 6,
    KindTextureCube = 7,
    KindRenderBuffer = 8,
    KindTextureBuffer = 9,
    KindTextureRectangle = 10,
    TextureKindCount = 11
};

// Texture format indices as the content description names them.
enum TextureFormatIndex : int {
    FormatRed8 = 0,
    FormatRedGreen88 = 1,
    FormatRGB888 = 2,
    FormatRGBA8888 = 3,
    FormatDepth16 = 4,
    FormatDepth24 = 5,
    FormatDepth32 = 6,
    FormatDepthStencil248 = 7,
    FormatRedFP16 = 8,
    FormatRedFP32 = 9,
    FormatDepthFP32 = 10,
    FormatRGBAFP16 = 11,
    FormatRGBAFP32 = 12,
    FormatRGBFP32 = 13,
    FormatRedGreenFP32 = 14,
    FormatDepthStencilFP328 = 15,
    FormatDXT1 = 16,
    FormatDXT3 = 17,
    FormatDXT5 = 18,
    // No format: a fresh texture's, and the answer for an unknown name.
    FormatNone = 19,
    TextureFormatCount = 20
};

enum TextureFilter : int {
    FilterNearest = 0,
    FilterLinear = 1,
    FilterNearestMipmapNearest = 2,
    FilterLinearMipmapNearest = 3,
    FilterNearestMipmapLinear = 4,
    FilterLinearMipmapLinear = 5,
    TextureFilterCount = 6
};

enum TextureWrap : int {
    WrapEdge = 0,
    WrapRepeat = 1,
    WrapBorder = 2,
    WrapMirroredRepeat = 3,
    TextureWrapCount = 4
};

enum CompareFunction : int {
    CompareAlways = 0,
    CompareLess = 1,
    CompareLequal = 2,
    CompareEqual = 3,
    CompareNotEqual = 4,
    CompareGequal = 5,
    CompareGreater = 6,
    CompareNever = 7,
    CompareFunctionCount = 8
};

enum CompareMode : int { CompareModeRef = 0, CompareModeNone = 1, CompareModeCount = 2 };

enum SwizzleSource : int {
    SwizzleRed = 0,
    SwizzleGreen = 1,
    SwizzleBlue = 2,
    SwizzleAlpha = 3,
    SwizzleOne = 4,
    SwizzleZero = 5,
    SwizzleSourceCount = 6
};

// One row of the format table. Compressed formats and "none" have no pixel
// format, type or components.
struct TextureFormatInfo {
    const char* name; // nullptr when the content description cannot name it
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    int components;
};

// The row of a format index; an index outside the table gives the row of "none".
const TextureFormatInfo& textureFormatInfo(int format);
// True for the formats that get storage and swizzles (below the compressed ones).
inline bool isUncompressedFormat(int format) { return format >= 0 && format < FormatDXT1; }

// GL enums of the small tables; an index outside a table gives OUTSIDE_TABLE
// (rend/GLTable.h), which GL refuses with an error the checks report.
GLenum textureTarget(int kind);
GLenum textureFilterEnum(int filter);
GLenum textureWrapEnum(int wrap);
GLenum compareFunctionEnum(int function);
GLenum compareModeEnum(int mode);
GLenum swizzleEnum(int source);
// Cube-map faces by upload index: all positive faces first.
GLenum cubeFaceTarget(int face);

// Name look-ups for the content description: exact, case-sensitive, first
// match in table order. A missing (nullptr) or unknown name leaves the
// caller's value as it was, except for formats, which answer FormatNone.
int findTextureFormat(const char* name);
void findTextureFilters(const char* mag, const char* min, int& magFilter, int& minFilter);
void findTextureWraps(const char* s, const char* t, const char* r, int& wrapS, int& wrapT, int& wrapR);
void findCompareFunction(const char* name, int& function);
void findCompareMode(const char* name, int& mode);

class Texture : public Object {
public:
    explicit Texture(int kind);
    ~Texture() override;

    void bind();
    void unbind();
    // Stores the format and the swizzle that matches its channel layout in
    // the cache; GL gets the swizzle at the next setTextureState.
    void setFormat(int format);
    // The texture must be bound. Filters and wraps go to GL only when they
    // differ from the cache; swizzles and the compare mode always do.
    void setTextureState(const TextureState& state);
    // The texture must be bound. Anisotropic filtering up to this level; a GL
    // error is reported under the caller's method, module and line (the
    // content loader's name for the step it takes).
    void setMaxAnisotropy(float level, const char* method, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE());
    // Deletes the GL object (if any) and forgets what GL held.
    void destroy();

    const std::string& name() const { return textureName; }
    void setName(const std::string& name) { textureName = name; }
    const TextureState& state() const { return cache; }
    int kind() const { return textureKind; }
    GLenum target() const { return textureTarget(textureKind); }
    int format() const { return textureFormat; }
    GLuint handle() const { return glName; }
    int width() const { return textureWidth; }
    int height() const { return textureHeight; }
    int depth() const { return textureDepth; }

protected:
    // Creation starts here: a re-created texture first gives up its old GL
    // object so that nothing leaks and the cache describes the new one.
    void prepareCreate(int width, int height, int depth, int format);
    // A size GL would refuse (below 1 or beyond the driver's limit, read
    // with limitName) is logged and fails creation before any GL object
    // exists, instead of leaving a texture without storage.
    bool sizeAllowed(const char* method, GLenum limitName, int width, int height, int depth);

    std::string textureName;
    TextureState cache;
    int textureKind;
    int textureFormat = FormatNone;
    GLuint glName = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    int textureDepth = 0;
};

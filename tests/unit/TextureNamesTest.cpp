// Name look-ups of the texture tables: exact, case-sensitive, first match;
// unknown names keep the caller's value (formats answer "none").
#include "rend/Texture.h"

#include <gtest/gtest.h>

// Formats 0 to 15 are found by exact name in table order. Anything else, including a null pointer,
// gives 19.
TEST(TextureNames, FormatsByNameAndUnknownGivesNone)
{
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"red_8", 0}, {"red_green_88", 1}, {"rgb_888", 2}, {"rgba_8888", 3}, {"depth_16", 4}, {"depth_24", 5},
        {"depth_32", 6}, {"depth_stencil_24_8", 7}, {"red_fp16", 8}, {"red_fp32", 9}, {"depth_fp32", 10},
        {"rgba_fp16", 11}, {"rgba_fp32", 12}, {"rgb_fp32", 13}, {"red_green_fp32", 14},
        {"depth_stencil_fp32_8", 15},
        // Case, blanks and prefixes never match; the compressed rows have no name.
        {"RGB_FP32", 19}, {"rgb_fp32 ", 19}, {"rgb", 19}, {"", 19}, {nullptr, 19},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findTextureFormat(c.name), c.format) << (c.name ? c.name : "(null)");
}

TEST(TextureNames, FormatTableRows)
{
    // Rows are read by format: the float RGB row names GL_RGB32F, the depth-stencil float row
    // names its packed pixel type, and the compressed DXT5 row reports 0 components.
    EXPECT_EQ(textureFormatInfo(FormatRGBFP32).internalFormat, static_cast<GLenum>(GL_RGB32F));
    EXPECT_EQ(textureFormatInfo(FormatDepthStencilFP328).pixelType,
              static_cast<GLenum>(GL_FLOAT_32_UNSIGNED_INT_24_8_REV));
    EXPECT_EQ(textureFormatInfo(FormatRedGreen88).components, 2);
    EXPECT_EQ(textureFormatInfo(FormatDXT5).internalFormat, static_cast<GLenum>(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    EXPECT_EQ(textureFormatInfo(FormatDXT5).components, 0);
    // Out of range reads as "none" rather than past the table.
    EXPECT_EQ(textureFormatInfo(-1).internalFormat, 0u);
    EXPECT_EQ(textureFormatInfo(20).internalFormat, 0u);
}

// Filter names index nearest 0, linear 1, nearest mipmap nearest 2, linear mipmap nearest 3,
// nearest mipmap linear 4 and linear mipmap linear 5. Magnification and minification are looked up
// separately, and an unknown or null name leaves its output as it was.
TEST(TextureNames, FiltersResolveBothNamesAndKeepUnknownOnes)
{
    const struct {
        const char* mag;
        const char* min;
        int expectedMag;
        int expectedMin;
    } cases[] = {
        {"nearest", "linear mipmap linear", 0, 5},
        {"linear", "nearest mipmap nearest", 1, 2},
        {"linear mipmap nearest", "nearest mipmap linear", 3, 4},
        {"Linear", "bogus", 3, 3}, // unknown: both stay at the caller's 3
        {nullptr, "linear", 3, 1},
        {"nearest", nullptr, 0, 3},
    };
    for (const auto& c : cases) {
        // Both outputs are reset to 3 for each case, so an unmatched name shows up as 3.
        int mag = 3, min = 3;
        findTextureFilters(c.mag, c.min, mag, min);
        EXPECT_EQ(mag, c.expectedMag) << (c.mag ? c.mag : "(null)");
        EXPECT_EQ(min, c.expectedMin) << (c.min ? c.min : "(null)");
    }
}

TEST(TextureNames, WrapsWithClampAsEdge)
{
    int s = 3, t = 3, r = 3;
    // "clamp" is taken as another name for the edge wrap, which maps to GL_CLAMP_TO_EDGE.
    findTextureWraps("clamp", "repeat", "border", s, t, r);
    EXPECT_EQ(s, WrapEdge);
    EXPECT_EQ(textureWrapEnum(s), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(t, WrapRepeat);
    EXPECT_EQ(r, WrapBorder);

    // s, t and r carry over from the first call, so the unknown "mirrored" leaves r at the border
    // wrap set there.
    findTextureWraps("mirrored repeat", "edge", "mirrored", s, t, r);
    EXPECT_EQ(s, WrapMirroredRepeat);
    EXPECT_EQ(t, WrapEdge);
    EXPECT_EQ(r, WrapBorder); // unknown name: unchanged

    // Null and the upper-case "EDGE" both leave their outputs as the previous call set them.
    findTextureWraps(nullptr, "EDGE", nullptr, s, t, r);
    EXPECT_EQ(s, WrapMirroredRepeat);
    EXPECT_EQ(t, WrapEdge);
}

TEST(TextureNames, CompareFunctionsAndModes)
{
    // Function names index 0 to 7 in this order, and compareFunctionEnum turns each index into the
    // GL constant at the same place; "nequal" is the name for GL_NOTEQUAL.
    const char* functions[] = {"always", "less", "lequal", "equal", "nequal", "gequal", "greater", "never"};
    const GLenum glFunctions[] = {GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_GEQUAL, GL_GREATER,
                                  GL_NEVER};
    for (int i = 0; i < 8; ++i) {
        // Seeded with -5, outside 0 to 7, so each match can be seen to write.
        int function = -5;
        findCompareFunction(functions[i], function);
        EXPECT_EQ(function, i);
        EXPECT_EQ(compareFunctionEnum(function), glFunctions[i]);
    }
    int function = 6;
    // The GL spelling "notequal" is not a name, so the 6 stays, and it also stays for null.
    findCompareFunction("notequal", function);
    EXPECT_EQ(function, 6);
    findCompareFunction(nullptr, function);
    EXPECT_EQ(function, 6);

    int mode = 7;
    findCompareMode("ref", mode);
    EXPECT_EQ(mode, CompareModeRef);
    EXPECT_EQ(compareModeEnum(mode), static_cast<GLenum>(GL_COMPARE_REF_TO_TEXTURE));
    findCompareMode("none", mode);
    EXPECT_EQ(mode, CompareModeNone);
    EXPECT_EQ(compareModeEnum(mode), static_cast<GLenum>(GL_NONE));
    // Case matters: "Ref" leaves the mode at none from the line before.
    findCompareMode("Ref", mode);
    EXPECT_EQ(mode, CompareModeNone);
}

TEST(TextureNames, EnumTablesAndOutOfRangeIndices)
{
    EXPECT_EQ(textureTarget(KindTexture2DMultisampleArray), static_cast<GLenum>(GL_TEXTURE_2D_MULTISAMPLE_ARRAY));
    EXPECT_EQ(textureTarget(KindRenderBuffer), static_cast<GLenum>(GL_RENDERBUFFER));
    EXPECT_EQ(textureTarget(KindTextureRectangle), static_cast<GLenum>(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(swizzleEnum(SwizzleOne), static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(swizzleEnum(SwizzleZero), static_cast<GLenum>(GL_ZERO));
    // Faces run +X, +Y, +Z, then -X, -Y, -Z. This is not the order of GL's own constants, which
    // alternate positive and negative for each axis.
    const GLenum faces[] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                            GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                            GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(cubeFaceTarget(face), faces[face]);
    // Outside a table: the one answer GL refuses, never a valid 0 (GL_ZERO
    // for a swizzle).
    for (int bad : {-1, 99}) {
        // Every enum table gives OUTSIDE_TABLE for both a negative index and one that is too
        // large.
        EXPECT_EQ(textureTarget(bad), OUTSIDE_TABLE);
        EXPECT_EQ(textureFilterEnum(bad), OUTSIDE_TABLE);
        EXPECT_EQ(textureWrapEnum(bad), OUTSIDE_TABLE);
        EXPECT_EQ(cubeFaceTarget(bad), OUTSIDE_TABLE);
        EXPECT_EQ(swizzleEnum(bad), OUTSIDE_TABLE);
        EXPECT_EQ(compareFunctionEnum(bad), OUTSIDE_TABLE);
        EXPECT_EQ(compareModeEnum(bad), OUTSIDE_TABLE);
    }
}

// The order in which a cube map's faces are allocated, seen by a recording
// shim over glTexImage2D in front of the driver's own.
#include "rend/TextureCube.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {
std::vector<GLenum> imageTargets;
}

// The engine library is linked into this program, so its calls land here
// first; the driver's function does the work.
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels)
{
    using Function = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    static auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glTexImage2D"));
    imageTargets.push_back(target);
    next(target, level, internalFormat, width, height, border, format, type, pixels);
}

TEST(TextureCube, FacesAreAllocatedPositiveFirst)
{
    GLTestContext ctx;
    ASSERT_TRUE(ctx.ready());
    TestLog log;
    imageTargets.clear();
    TextureCube cube;
    cube.create(4, 4, FormatRGB888);
    EXPECT_EQ(imageTargets, (std::vector<GLenum>{GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                                                 GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                                 GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}));
    cube.bind();
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);
    cube.unbind();

    // A compressed cube allocates nothing at all.
    imageTargets.clear();
    TextureCube compressed;
    compressed.create(4, 4, FormatDXT3);
    EXPECT_TRUE(imageTargets.empty());
    EXPECT_EQ(log.text(), "");
}

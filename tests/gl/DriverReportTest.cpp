// The driver report and version test against the real driver.
#include "rend/DriverReport.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {
std::string glString(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

// Lines between the opening and closing line of a top-level section.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& name)
{
    // Only an exact match counts, so tab-indented nested headers such as "\t[buffers]" are never
    // taken as a top-level section. The section ends at the next identical line, or at the end of
    // the log if none follows.
    auto open = std::find(lines.begin(), lines.end(), "[" + name + "]");
    if (open == lines.end())
        return {};
    auto close = std::find(open + 1, lines.end(), "[" + name + "]");
    return {open + 1, close};
}
}

TEST(DriverReport, SectionsHoldTheDriverStringsLimitsAndEveryExtension)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.ready());
    // Clears any error flag left over from context creation, since glGetError resets it.
    glGetError();
    TestLog file;
    // Index 3 selects the GLEW_VERSION_4_2 line, as the version test below shows. The trailing
    // space in the GLX string must not produce an empty third entry.
    EXPECT_EQ(checkExtensions(3, "GLX_ARB_one GLX_ARB_two "), 0);
    auto lines = file.lines();

    EXPECT_EQ(section(lines, "driver"), (std::vector<std::string>{
                                            "\tGL_VENDOR: " + glString(GL_VENDOR),
                                            "\tGL_RENDERER: " + glString(GL_RENDERER),
                                            "\tGL_VERSION: " + glString(GL_VERSION),
                                            "\tGL_SHADING_LANGUAGE_VERSION: " + glString(GL_SHADING_LANGUAGE_VERSION)}));
    // The limits section is expected to hold exactly these indented subsection headers, each
    // opened and closed, in this order.
    EXPECT_EQ(section(lines, "limits"), (std::vector<std::string>{
                                            "\t[buffers]", "\t[buffers]", "\t[elements]", "\t[elements]", "\t[vertex]",
                                            "\t[vertex]", "\t[geometry]", "\t[geometry]", "\t[fragment]", "\t[fragment]",
                                            "\t[uniforms]", "\t[uniforms]", "\t[transform feedback]",
                                            "\t[transform feedback]", "\t[texture]", "\t[textures]", "\t[misc]", "\t[misc]"}));

    // A core profile has no classic string: the list is the indexed one.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    auto extensions = section(lines, "extensions");
    // One extra line because the version line follows the driver's extensions. For example, 300
    // indexed extensions give 301 lines.
    ASSERT_EQ(extensions.size(), static_cast<size_t>(count) + 1);
    // The report keeps the driver's indexed order, so its first line is extension 0.
    EXPECT_EQ(extensions.front(), "\t" + std::string(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0))));
    EXPECT_EQ(extensions.back(), "\tGLEW_VERSION_4_2");
    EXPECT_EQ(section(lines, "glx"), (std::vector<std::string>{"\tGLX_ARB_one", "\tGLX_ARB_two"}));
}

// Indices 0 to 4 map to versions 3.3 through 4.3. Index 5 lies outside that table and must write
// no version line at all.
TEST(DriverReport, VersionLinePerIndexAndNoneOutsideTheTable)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.ready());
    const std::pair<int, const char*> cases[] = {
        {0, "\tGLEW_VERSION_3_3"}, {1, "\tGLEW_VERSION_4_0"}, {2, "\tGLEW_VERSION_4_1"},
        {3, "\tGLEW_VERSION_4_2"}, {4, "\tGLEW_VERSION_4_3"},
    };
    for (const auto& [index, line] : cases) {
        // A fresh log for each case, so each section is read from that run alone.
        TestLog file;
        EXPECT_EQ(checkExtensions(index, nullptr), 0);
        EXPECT_EQ(section(file.lines(), "extensions").back(), line);
        // With a null GLX string, the glx section has no lines.
        EXPECT_TRUE(section(file.lines(), "glx").empty());
    }
    TestLog file;
    EXPECT_EQ(checkExtensions(5, nullptr), 0);
    EXPECT_FALSE(file.contains("GLEW_VERSION_3_3"));
}

// A driver capped at 3.3 lacks 4.2: the report says so and the test fails.
TEST(DriverReport, MissingVersionIsReportedAndFails)
{
    // The override is set just before the context is created and removed right after, so later
    // contexts in the run get the driver's own version.
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
    GLTestContext gl(3, 3);
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    ASSERT_TRUE(gl.ready());
    // rfind with position 0 is a starts-with test; it confirms the cap really took effect before
    // the report is judged.
    ASSERT_EQ(glString(GL_VERSION).rfind("3.3", 0), 0u) << glString(GL_VERSION);
    TestLog file;
    // A missing required version makes checkExtensions return 1 instead of 0.
    EXPECT_EQ(checkExtensions(3, nullptr), 1);
    EXPECT_EQ(section(file.lines(), "extensions").back(), "\tMissing GLEW_VERSION_4_2");
}

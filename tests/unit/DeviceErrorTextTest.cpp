// Location prefixes and module paths of error reports, and the splitting of
// extension strings: text rules that need no GL.
#include "rend/DeviceError.h"
#include "rend/DriverReport.h"

#include "TestLog.h"

#include <gtest/gtest.h>

// Paths lose their extension and everything before the project's src or tests folder, and
// backslashes become slashes; a dot in a folder name, with no extension on the file, is kept.
TEST(DeviceErrorText, ModulePathIsProjectRelativeWithoutExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"src/rend/Device.cpp", "src/rend/Device"},
        {"/home/user/nocturne/src/rend/Framebuffer.cpp", "src/rend/Framebuffer"},
        {"C:\\work\\src\\rend\\Texture2D.cpp", "src/rend/Texture2D"},
        {"tests/gl/DeviceErrorTest.cpp", "tests/gl/DeviceErrorTest"},
        {"src/LightwaveSceneLoader.cpp", "src/LightwaveSceneLoader"},
        {"src/my.dir/File", "src/my.dir/File"},
    };
    for (const auto& [file, expected] : cases)
        EXPECT_EQ(modulePath(file), expected) << file;
}

TEST(DeviceErrorText, LocationPrefixHasOneBlankThenTwoBeforeThePlus)
{
    // The expected text has one blank after the module, one after the function, and two before the
    // plus and line number.
    EXPECT_EQ(locationPrefix("src/rend/Framebuffer", "Framebuffer::create", 120), "src/rend/Framebuffer Framebuffer::create  +120");
}

TEST(DriverReport, ExtensionStringSplitsAtBlanksAndDropsAShortLastPiece)
{
    // A trailing blank adds no piece, two blanks in a row give an empty piece, and a short final
    // piece such as "x" is dropped.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"GLX_a GLX_b", {"GLX_a", "GLX_b"}},
        {"GLX_a GLX_b ", {"GLX_a", "GLX_b"}},
        {"GLX_a x", {"GLX_a"}},
        {"GLX_a  GLX_b", {"GLX_a", "", "GLX_b"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        // A fresh log for each case, so the captured lines belong to this text alone.
        TestLog file;
        writeExtensionString(text);
        EXPECT_EQ(file.lines(), expected) << '"' << text << '"';
    }
}

TEST(DriverReport, GlewErrorTexts)
{
    EXPECT_STREQ(glewErrorText(0), "No error");
    EXPECT_STREQ(glewErrorText(1), "Missing GL version");
    EXPECT_STREQ(glewErrorText(3), "GLX 1.2 and up are not supported");
    EXPECT_STREQ(glewErrorText(4), "Unknown error");
    // Codes beyond the known ones, such as 17, all read as unknown.
    EXPECT_STREQ(glewErrorText(17), "Unknown error");
}

// The extension test of the loaders: colon-terminated entries, last "." only.
#include "rend/JPEGLoader.h"
#include "rend/Loader.h"
#include "rend/PNGLoader.h"

#include <gtest/gtest.h>

namespace {
struct AcceptCase {
    const char* list;
    const char* file;
    bool accepted;
};

const AcceptCase ACCEPT_CASES[] = {
    {"png:PNG", "tree.png", true},
    {"png:PNG", "tree.PNG", false},           // "PNG" follows the last colon: not an entry
    {"png:PNG", "tree.backup.png", true},     // only the text after the last "." counts
    {"png:PNG", "tree.png.jpg", false},
    {"png:PNG", "png", false},                // no "." at all
    {"png:PNG", "tree.", false},              // an empty extension matches no entry
    {"png:PNG", "tree.pn", false},            // prefixes do not match
    {"png:PNG", "tree.pngx", false},
    {"png:PNG", "tree.Png", false},           // case-sensitive
    {"jpg:jpeg:jif:jfif", "a.jpg", true},
    {"jpg:jpeg:jif:jfif", "a.jpeg", true},
    {"jpg:jpeg:jif:jfif", "a.jif", true},
    {"jpg:jpeg:jif:jfif", "a.jfif", false},   // unterminated last entry
    {"jpg:jpeg:jif:jfif", "a.JPG", false},
    {"vert:frag:geom:", "s.vert", true},
    {"vert:frag:geom:", "s.frag", true},
    {"vert:frag:geom:", "s.geom", true},      // terminated, so it counts
    {"vert:frag:geom:", "s.", false},
    {"a::b:", "x.", true},                    // an empty entry matches an empty extension
    {"", "x.png", false},
    {"png", "x.png", false},
};
}

TEST(Loader, AcceptsOnlyColonTerminatedEntriesAfterTheLastDot)
{
    for (const AcceptCase& c : ACCEPT_CASES) {
        Loader loader(c.list);
        EXPECT_EQ(loader.accepts(c.file), c.accepted) << "list \"" << c.list << "\", file \"" << c.file << "\"";
    }
}

TEST(Loader, ImageLoadersCarryTheirExtensionLists)
{
    PNGLoader png;
    JPEGLoader jpeg;
    EXPECT_EQ(png.extensionList(), "png:PNG");
    EXPECT_EQ(jpeg.extensionList(), "jpg:jpeg:jif:jfif");
    // The content loader asks the PNG loader first, then the JPEG loader.
    EXPECT_TRUE(png.accepts("data/textures/bark.png"));
    EXPECT_FALSE(jpeg.accepts("data/textures/bark.png"));
    EXPECT_TRUE(jpeg.accepts("data/loading/loading.jpg"));
    EXPECT_FALSE(png.accepts("data/loading/loading.jpg"));
    EXPECT_FALSE(png.accepts("data/textures/bark.PNG"));
    EXPECT_FALSE(jpeg.accepts("data/textures/bark.PNG"));
    EXPECT_FALSE(png.accepts("photo.jfif"));
    EXPECT_FALSE(jpeg.accepts("photo.jfif"));
}

// Engine key codes for SDL keys, and the command line.
#include "app/KeyCodes.h"
#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

// One row of the table: an SDL key, its modifier mask, and the engine code expected for the pair.
struct KeyCase {
    SDL_Keycode key;
    Uint16 modifiers;
    int expected;
};

TEST(KeyCodes, NamedKeysCharactersAndNothing)
{
    // Named keys map to fixed numbers, with F1 to F12 running 282 to 293. Letters follow Shift
    // exclusive-or Caps Lock, so Caps Lock with Right Shift gives 'a', and Ctrl+C gives 3. Keypad
    // 5 gives '5' only with Num Lock. F13, Alt, Caps Lock and unknown keys give 0.
    const KeyCase cases[] = {
        {SDLK_PAGEUP, 0, 280}, {SDLK_PAGEDOWN, 0, 281}, {SDLK_END, 0, 279}, {SDLK_HOME, 0, 278},
        {SDLK_LEFT, 0, 276}, {SDLK_UP, 0, 273}, {SDLK_RIGHT, 0, 275}, {SDLK_DOWN, 0, 274},
        {SDLK_INSERT, 0, 277}, {SDLK_DELETE, 0, 127}, {SDLK_F1, 0, 282}, {SDLK_F7, 0, 288},
        {SDLK_F12, 0, 293}, {SDLK_LSHIFT, 0, 304}, {SDLK_RSHIFT, 0, 303}, {SDLK_LCTRL, 0, 306},
        {SDLK_RCTRL, 0, 305}, {SDLK_ESCAPE, 0, 27}, {SDLK_RETURN, 0, 13}, {SDLK_SPACE, 0, ' '},
        {SDLK_a, 0, 'a'}, {SDLK_a, KMOD_LSHIFT, 'A'}, {SDLK_a, KMOD_CAPS, 'A'},
        {SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 'a'}, {SDLK_c, KMOD_LCTRL, 3}, {SDLK_1, 0, '1'},
        {SDLK_KP_5, KMOD_NUM, '5'}, {SDLK_KP_5, 0, 0}, {SDLK_KP_PLUS, 0, '+'},
        {SDLK_F13, 0, 0}, {SDLK_LALT, 0, 0}, {SDLK_CAPSLOCK, 0, 0}, {SDLK_UNKNOWN, 0, 0},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(engineKeyCode(c.key, c.modifiers), c.expected) << SDL_GetKeyName(c.key) << " mod " << c.modifiers;
}

TEST(KeyCodes, TypedTextGivesOneCharacterOrNothing)
{
    // Only text holding exactly one valid UTF-8 character yields a code. Two-byte é gives 0xE9,
    // and € gives 0x20AC. Empty text, two characters, a truncated sequence, an overlong form, an
    // encoded surrogate, a stray 0xFF byte and null all give 0.
    const std::pair<const char*, int> cases[] = {
        {"!", '!'}, {"A", 'A'}, {"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x20AC},
        {"\xF0\x9F\x98\x80", 0xD83D}, // beyond the basic plane: the first UTF-16 unit
        {"", 0}, {"ab", 0}, {"\xC3", 0}, {"\xC0\xA1", 0} /* overlong */, {"\xED\xA0\x80", 0} /* surrogate */,
        {"\xFF", 0}, {nullptr, 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(textKeyCode(text), expected) << (text ? text : "null");
    // F5 and Left Shift report fixed codes; the digit 1 does not.
    EXPECT_TRUE(hasFixedKeyCode(SDLK_F5));
    EXPECT_TRUE(hasFixedKeyCode(SDLK_LSHIFT));
    EXPECT_FALSE(hasFixedKeyCode(SDLK_1));
}

TEST(LaunchOptions, FlagsHelpAndUnknownOptions)
{
    const char* none[] = {"nocturne"};
    // A command line holding only the program name sets no flag and no error.
    LaunchOptions plain = parseLaunchOptions(1, none);
    EXPECT_FALSE(plain.batch || plain.windowed || plain.help);
    EXPECT_TRUE(plain.error.empty());

    const char* all[] = {"nocturne", "--batch", "--windowed", "--help"};
    LaunchOptions flags = parseLaunchOptions(4, all);
    EXPECT_TRUE(flags.batch && flags.windowed && flags.help);

    // The error names the first unrecognised option; the usage text lists --batch.
    const char* bad[] = {"nocturne", "--fast", "--batch"};
    LaunchOptions wrong = parseLaunchOptions(3, bad);
    EXPECT_EQ(wrong.error, "unknown option '--fast'");
    EXPECT_NE(launchUsage("nocturne").find("--batch"), std::string::npos);
}

TEST(LaunchOptions, ValuesForWorkingOnTheDemo)
{
    // --size alone also sets windowed. --start takes a beat as a decimal number, and --loop takes
    // start and end beats separated by a colon.
    const char* good[] = {"nocturne", "--size", "960x540", "--start", "32.5", "--loop", "16:24"};
    LaunchOptions options = parseLaunchOptions(7, good);
    ASSERT_TRUE(options.error.empty()) << options.error;
    ASSERT_TRUE(options.size && options.startBeat && options.loop);
    EXPECT_EQ(options.size->width, 960);
    EXPECT_EQ(options.size->height, 540);
    EXPECT_TRUE(options.windowed);
    EXPECT_EQ(*options.startBeat, 32.5f);
    EXPECT_EQ(options.loop->start, 16.0f);
    EXPECT_EQ(options.loop->end, 24.0f);

    // Each of these is refused: a missing value, a size without two parts or with three, a zero
    // width, a negative or non-numeric start, a loop that ends before it starts, a loop without a
    // colon, and a NaN beat.
    const std::vector<std::vector<const char*>> refused = {
        {"nocturne", "--size"}, {"nocturne", "--size", "960"}, {"nocturne", "--size", "0x540"},
        {"nocturne", "--size", "960x540x2"}, {"nocturne", "--start", "-1"}, {"nocturne", "--start", "soon"},
        {"nocturne", "--loop", "24:16"}, {"nocturne", "--loop", "16"}, {"nocturne", "--loop", "nan:4"},
    };
    for (const auto& arguments : refused) {
        LaunchOptions parsed = parseLaunchOptions(static_cast<int>(arguments.size()), arguments.data());
        EXPECT_FALSE(parsed.error.empty()) << arguments.back();
    }
}

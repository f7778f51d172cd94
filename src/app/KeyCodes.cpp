// Translation of SDL keys into engine key codes.
#include "app/KeyCodes.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {
// This table is searched before any character rule, so Escape, Delete and Return keep their codes
// whatever the modifiers. Return gives the carriage return, the same code as keypad Enter.
constexpr std::array<std::pair<SDL_Keycode, int>, 16> NAMED_KEYS{{
    {SDLK_PAGEUP, EngineKey::PAGE_UP},
    {SDLK_PAGEDOWN, EngineKey::PAGE_DOWN},
    {SDLK_END, EngineKey::END},
    {SDLK_HOME, EngineKey::HOME},
    {SDLK_LEFT, EngineKey::LEFT},
    {SDLK_UP, EngineKey::UP},
    {SDLK_RIGHT, EngineKey::RIGHT},
    {SDLK_DOWN, EngineKey::DOWN},
    {SDLK_INSERT, EngineKey::INSERT},
    {SDLK_DELETE, EngineKey::DELETE},
    {SDLK_LSHIFT, EngineKey::LEFT_SHIFT},
    {SDLK_RSHIFT, EngineKey::RIGHT_SHIFT},
    {SDLK_LCTRL, EngineKey::LEFT_CONTROL},
    {SDLK_RCTRL, EngineKey::RIGHT_CONTROL},
    {SDLK_ESCAPE, EngineKey::ESCAPE},
    {SDLK_RETURN, '\r'},
}};

// Keypad keys give characters like the main keys when Num Lock is on.
int keypadCharacter(SDL_Keycode key, Uint16 modifiers)
{
    switch (key) {
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_ENTER: return '\r';
    default: break;
    }
    // The operator keys and Enter above give their character whatever the Num Lock state, but
    // without Num Lock the keypad digits and period give no code.
    if (!(modifiers & KMOD_NUM))
        return EngineKey::NONE;
    // The keypad 1 to 9 codes are consecutive: SDLK_KP_3 gives '1' + 2, that is '3'.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return '1' + static_cast<int>(key - SDLK_KP_1);
    if (key == SDLK_KP_0)
        return '0';
    if (key == SDLK_KP_PERIOD)
        return '.';
    return EngineKey::NONE;
}
}

bool hasFixedKeyCode(SDL_Keycode key)
{
    for (const auto& named : NAMED_KEYS)
        if (named.first == key)
            return true;
    // F1 to F12 have consecutive SDL codes, which this range test depends on.
    return key >= SDLK_F1 && key <= SDLK_F12;
}

int engineKeyCode(SDL_Keycode key, Uint16 modifiers)
{
    for (const auto& [sdlKey, code] : NAMED_KEYS)
        if (sdlKey == key)
            return code;
    // For example, F5 gives 282 + 4 = 286.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return EngineKey::F1 + static_cast<int>(key - SDLK_F1);

    // Printable keys: SDL names them by their unshifted character.
    if (key > 0 && key < 0x80) {
        if (key >= 'a' && key <= 'z') {
            // Ctrl with a letter gives its control code, so Ctrl+C is 3, whatever Shift or Caps
            // Lock say.
            if (modifiers & KMOD_CTRL)
                return key - 'a' + 1;
            // Shift and Caps Lock cancel each other: with both on, a letter stays lower case.
            bool upper = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
            return upper ? key - 'a' + 'A' : key;
        }
        return key;
    }
    // A code carrying the scancode mask has no character, so it falls through to the keypad rules.
    if (key > 0 && key < 0x10000 && !(key & SDLK_SCANCODE_MASK))
        return key; // a character of the layout beyond ASCII, one UTF-16 unit
    return keypadCharacter(key, modifiers);
}

int textKeyCode(const char* utf8)
{
    if (!utf8)
        return EngineKey::NONE;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    unsigned char lead = bytes[0];
    // The lead byte sets the length: 110xxxxx starts two bytes, 1110xxxx three, 11110xxx four. A
    // continuation byte or 11111xxx gives 0.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (lead == 0 || length == 0)
        return EngineKey::NONE;
    // The lead byte keeps 7 - length payload bits; for two bytes the mask is 0x7F >> 2 = 0x1F.
    uint32_t character = length == 1 ? lead : lead & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        // A missing continuation byte, the terminator included, fails here, so a short string is
        // never read past its end.
        if ((bytes[i] & 0xC0) != 0x80)
            return EngineKey::NONE;
        character = character << 6 | (bytes[i] & 0x3Fu);
    }
    // Exactly one character, encoded in its shortest form and not a surrogate.
    static constexpr uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    // bytes[length] must end the string. The pair C0 80 would decode to 0, below 0x80, the
    // shortest value two bytes may carry, so it is refused.
    if (bytes[length] != 0 || character < SHORTEST[length] || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF))
        return EngineKey::NONE;
    if (character < 0x10000)
        return static_cast<int>(character);
    // Beyond the basic plane only the high surrogate is returned: U+1F600 gives 0xD800 + (0xF600
    // >> 10) = 0xD83D.
    return static_cast<int>(0xD800 + ((character - 0x10000) >> 10));
}

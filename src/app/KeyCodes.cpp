// Translation of SDL keys into engine key codes.
#include "app/KeyCodes.h"

#include <array>
#include <utility>

namespace {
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
    if (!(modifiers & KMOD_NUM))
        return EngineKey::NONE;
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return '1' + static_cast<int>(key - SDLK_KP_1);
    if (key == SDLK_KP_0)
        return '0';
    if (key == SDLK_KP_PERIOD)
        return '.';
    return EngineKey::NONE;
}
}

int engineKeyCode(SDL_Keycode key, Uint16 modifiers)
{
    for (const auto& [sdlKey, code] : NAMED_KEYS)
        if (sdlKey == key)
            return code;
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return EngineKey::F1 + static_cast<int>(key - SDLK_F1);

    // Printable keys: SDL names them by their unshifted character.
    if (key > 0 && key < 0x80) {
        if (key >= 'a' && key <= 'z') {
            if (modifiers & KMOD_CTRL)
                return key - 'a' + 1;
            bool upper = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
            return upper ? key - 'a' + 'A' : key;
        }
        return key;
    }
    if (key > 0 && key < 0x10000 && !(key & SDLK_SCANCODE_MASK))
        return key; // a character of the layout beyond ASCII, one UTF-16 unit
    return keypadCharacter(key, modifiers);
}

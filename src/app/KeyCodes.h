// Engine key codes: named keys have fixed codes, other keys their character.
#pragma once

#include <SDL2/SDL_keyboard.h>

namespace EngineKey {
constexpr int NONE = 0;
constexpr int ESCAPE = 27;
constexpr int DELETE = 127;
constexpr int UP = 273;
constexpr int DOWN = 274;
constexpr int RIGHT = 275;
constexpr int LEFT = 276;
constexpr int INSERT = 277;
constexpr int HOME = 278;
constexpr int END = 279;
constexpr int PAGE_UP = 280;
constexpr int PAGE_DOWN = 281;
constexpr int F1 = 282; // F1 to F12 are 282 to 293
constexpr int RIGHT_SHIFT = 303;
constexpr int LEFT_SHIFT = 304;
constexpr int RIGHT_CONTROL = 305;
constexpr int LEFT_CONTROL = 306;
}

// The engine key code of an SDL key with its modifier state; 0 when the key
// has no code and gives no single character. For keys that type text this
// is only the fallback: the text the layout types (textKeyCode) is better.
int engineKeyCode(SDL_Keycode key, Uint16 modifiers);

// True for keys with a fixed engine code (arrows, F-keys, Shift ...): they
// type no text.
bool hasFixedKeyCode(SDL_Keycode key);

// The key code of the text a key typed (UTF-8, as SDL's text input gives
// it): its one character as a UTF-16 unit, the first unit of a character
// beyond the basic plane, and 0 for no text, several characters or bytes
// that are not UTF-8.
int textKeyCode(const char* utf8);

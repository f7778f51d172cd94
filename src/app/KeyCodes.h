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
// has no code and gives no single character.
int engineKeyCode(SDL_Keycode key, Uint16 modifiers);

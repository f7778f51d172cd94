// The GLX extension string of a window's X display, kept apart because the
// X headers define names that clash with the engine's.
#pragma once

#include <SDL2/SDL.h>

#include <string>

// Empty when the window system is not X11 or gives no string.
std::string glxExtensionString(SDL_Window* window);

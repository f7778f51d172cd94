// GLX extension query through SDL's window-manager info.
#include "app/GLXExtensions.h"

#include <GL/glx.h>
#include <SDL2/SDL_syswm.h>

// SDL_VERSION fills in the version SDL_GetWindowWMInfo needs before it answers; a null window or a
// window system other than X11 gives an empty string.
std::string glxExtensionString(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    Display* display = info.info.x11.display;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    return extensions ? extensions : "";
}

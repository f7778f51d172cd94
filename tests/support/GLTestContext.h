// A hidden window with a current OpenGL core context for tests that talk to
// the real driver (Mesa under Xvfb here).
#pragma once

#include <GL/glew.h>
#include <SDL2/SDL.h>

class GLTestContext {
public:
    enum Profile {
        // Core and forward-compatible, as the demo asks for.
        CoreForwardCompatible,
        // What an older driver gives: wide lines and every colour clamp.
        Compatibility,
    };

    explicit GLTestContext(int major = 4, int minor = 2, int width = 64, int height = 64,
                           Profile profile = CoreForwardCompatible);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool ready() const { return context != nullptr; }
    SDL_Window* windowHandle() const { return window; }

private:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

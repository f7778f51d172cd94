// The platform layer on SDL2: one window with an OpenGL core context, the
// event pump that feeds the application's hooks, and the program's run.
#pragma once

#include "app/Application.h"
#include "app/ThreadPinning.h"

#include <SDL2/SDL.h>

#include <array>
#include <deque>
#include <string>

class ApplicationSDL : public Application {
public:
    ApplicationSDL();
    ~ApplicationSDL() override;

    bool run() override;
    bool startUp() override;
    void shutDown() override;
    // Handles at most one event; false when the loop must end.
    bool processMessages() override;
    void swapBuffers() override;
    void quit() override;
    void* getWindowHandle() override { return window; }

    bool createWindow();
    bool createGLContext();
    void destroyGLContext();
    void destroyWindow();
    bool changeDisplayMode(int width, int height, int bits);

protected:
    // Starts a step of the start-up: should it fail, the lines it logged
    // become the reason told on the terminal. The steps of onInitiate begin
    // with it too.
    void beginStartUpStep() { stepLines.clear(); }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

private:
    bool initialiseVideo();
    bool startUpSteps();
    void setPixelFormatAttributes();
    void dispatch(const SDL_Event& event);
    int pressedKeyCode(const SDL_KeyboardEvent& key);
    int releasedKeyCode(const SDL_KeyboardEvent& key);
    void dispatchWindowEvent(const SDL_WindowEvent& event);
    std::string windowSystemExtensions() const;
    bool failStartUp();
    // The failure told on the terminal: what failed, then the lines its
    // step logged, then where the whole trace is.
    void explainFailure(const std::string& summary);

    bool videoInitialised = false;
    // The last lines logged by the current start-up step.
    std::deque<std::string> stepLines;
    // The main thread, pinned once start-up has succeeded; let go on
    // destruction, so a host that runs several applications gets it back.
    ThreadPinning mainThread;
    // The code each printable key gave when pressed, by scancode, so its
    // release gives the same one whatever modifiers were let go before it.
    std::array<int, SDL_NUM_SCANCODES> pressedCodes{};
    SDL_DisplayMode fullscreenMode{};
};

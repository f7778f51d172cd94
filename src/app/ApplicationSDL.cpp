// Window, GL context, event pump and the program's run on SDL2.
#include "app/ApplicationSDL.h"

#include "app/Interaction.h"
#include "app/KeyCodes.h"
#include "core/Log.h"
#include "rend/ContextState.h"
#include "rend/DeviceError.h"
#include "rend/DriverReport.h"

#include "app/GLXExtensions.h"

#include <GL/glew.h>

#include <filesystem>

namespace {
// Marks the close event that quit() posts, so the loop can tell it from a
// close request of the window system, which is dispatched like any event.
constexpr Sint32 POSTED_QUIT_MARKER = 0x51554954;
constexpr Uint32 FULLSCREEN_SETTLE_MS = 2000;

int mouseButton(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}
}

ApplicationSDL::ApplicationSDL() = default;

ApplicationSDL::~ApplicationSDL()
{
    destroyGLContext();
    destroyWindow();
    SDL_Quit();
    mainThread.release();
}

bool ApplicationSDL::run()
{
    if (!onSetup())
        return false;
    if (!startUp())
        return false;
    while (processMessages())
        onFrame();
    shutDown();
    destroyGLContext();
    destroyWindow();
    Log::instance().write("Application has quit");
    return true;
}

bool ApplicationSDL::initialiseVideo()
{
    if (videoInitialised)
        return true;
    // One event per frame: an event queued while a frame is handled (quit's
    // close event) must be the next one taken, with no empty poll before it.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    // GLEW loads GL through GLX, so the window lives on X11 (XWayland on a
    // Wayland desktop). SDL_VIDEODRIVER in the environment still wins.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::instance().printf("SDL_InitSubSystem(SDL_INIT_VIDEO) failed: %s", SDL_GetError());
        return false;
    }
    // Keep the screen saver and display power-down away while the demo runs.
    SDL_DisableScreenSaver();
    videoInitialised = true;
    return true;
}

// Releases what an early start-up failure left, so no window outlives it.
bool ApplicationSDL::failStartUp()
{
    destroyGLContext();
    destroyWindow();
    return false;
}

void ApplicationSDL::explainFailure(const std::string& summary)
{
    std::string reason = summary;
    for (const std::string& line : stepLines)
        if (line != summary)
            reason += "\n  " + line;
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (Log::instance().isOpen())
        reason += "\nThe whole trace is in log.txt in " + folder + ".";
    else
        reason += "\nNo log.txt could be written in " + folder + ".";
    setStartUpFailure(reason);
}

bool ApplicationSDL::startUp()
{
    // While it starts, the lines of each step are kept, to say why it failed.
    Log::instance().setObserver([this](const std::string& line, bool section) {
        constexpr size_t KEPT_LINES = 12;
        if (section)
            return;
        stepLines.push_back(line);
        if (stepLines.size() > KEPT_LINES)
            stepLines.pop_front();
    });
    beginStartUpStep();
    bool started = startUpSteps();
    Log::instance().setObserver({});
    stepLines.clear();
    return started;
}

bool ApplicationSDL::startUpSteps()
{
    // Without video there is no window to create: the reason is logged once,
    // here, and not again by createWindow.
    SDL_DisplayMode desktop;
    if (!initialiseVideo()) {
        Log::instance().write("createWindow failed");
        explainFailure("Unable to create the window");
        return false;
    }
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.h > 0)
        applicationSettings.aspect = static_cast<float>(desktop.w) / static_cast<float>(desktop.h);

    if (!createWindow()) {
        Log::instance().write("createWindow failed");
        explainFailure("Unable to create the window");
        return false;
    }

    beginStartUpStep();
    glewExperimental = GL_TRUE;
    GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK) {
        Log::instance().write("Unable to initiate GLEW");
        Log::instance().write(glewErrorText(glewResult));
        explainFailure("Unable to initiate GLEW");
        showWarningBox("Unable to initiate GLEW");
        return failStartUp();
    }

    std::string glxExtensions = windowSystemExtensions();
    if (checkExtensions(applicationSettings.glVersion, glxExtensions.empty() ? nullptr : glxExtensions.c_str()) != 0) {
        Log::instance().write("checkExtensions failed");
        // The driver's report is no reason to repeat: the version says it.
        GLVersion version = glVersionFromIndex(applicationSettings.glVersion);
        beginStartUpStep();
        explainFailure("The driver does not offer OpenGL " + std::to_string(version.major) + "." +
                       std::to_string(version.minor));
        showWarningBox("Unable to initiate OpenGL 3.3");
        return failStartUp();
    }

    applyStartUpGLState(applicationSettings.samples > 1, applicationSettings.srgb);
    // A refused swap interval is the missing swap-control extension: nothing to do.
    SDL_GL_SetSwapInterval(applicationSettings.vsync ? 1 : 0);
    discardGLError();

    beginStartUpStep();
    if (onInitiate()) {
        // The frame loop runs on one processor at a raised priority. Pinned
        // only now: the threads that the GL driver (Mesa's rasteriser) and the
        // audio layer started during start-up would otherwise have inherited
        // the binding and shared this one processor.
        mainThread.pin();
        return true;
    }
    explainFailure("Failed to load demo");
    Log::instance().write("onInitiate failed");
    showWarningBox("Failed to load demo");
    onTerminate();
    return failStartUp();
}

void ApplicationSDL::shutDown()
{
    onTerminate();
}

bool ApplicationSDL::changeDisplayMode(int width, int height, int bits)
{
    int count = SDL_GetNumDisplayModes(0);
    if (count < 1) {
        Log::instance().printf("SDL_GetNumDisplayModes failed: %s", SDL_GetError());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        int modeBits = SDL_BYTESPERPIXEL(mode.format) * 8;
        if (mode.w == width && mode.h == height && (modeBits == bits || static_cast<int>(SDL_BITSPERPIXEL(mode.format)) == bits)) {
            fullscreenMode = mode;
            return true;
        }
    }
    Log::instance().printf("SDL_GetDisplayMode failed: no %d x %d mode at %d bits", width, height, bits);
    return false;
}

void ApplicationSDL::setPixelFormatAttributes()
{
    const ApplicationSettings& s = applicationSettings;
    int channelBits = s.colourBits >= 24 ? 8 : 5;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, s.colourBits >= 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, s.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (s.srgb || s.samples > 1) {
        Log::instance().printf("Trying to find a %s pixelformat with %d x MSAA", s.srgb ? "sRGB" : "", s.samples);
        SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, s.srgb ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, s.samples > 1 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, s.samples > 1 ? s.samples : 0);
    }
    GLVersion version = glVersionFromIndex(s.glVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}

bool ApplicationSDL::createWindow()
{
    ApplicationSettings& s = applicationSettings;
    if (!initialiseVideo())
        return false;

    if (s.fullscreen && !changeDisplayMode(s.width, s.height, s.colourBits)) {
        Log::instance().write("ChangeDisplaySettings failed");
        s.fullscreen = false;
    }

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    if (s.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_ALWAYS_ON_TOP;
        x = 0;
        y = 0;
        if (!s.showCursor)
            SDL_ShowCursor(SDL_DISABLE);
    } else if (s.alwaysOnTop) {
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }

    setPixelFormatAttributes();
    window = SDL_CreateWindow(s.title.c_str(), x, y, s.width, s.height, flags);
    if (!window) {
        Log::instance().printf("SDL_CreateWindow failed: %s", SDL_GetError());
        if (s.fullscreen && !s.showCursor)
            SDL_ShowCursor(SDL_ENABLE);
        return false;
    }
    if (s.fullscreen && SDL_SetWindowDisplayMode(window, &fullscreenMode) != 0) {
        Log::instance().printf("SDL_SetWindowDisplayMode failed: %s", SDL_GetError());
        Log::instance().write("ChangeDisplaySettings failed");
        SDL_SetWindowFullscreen(window, 0);
        s.fullscreen = false;
    }

    if (!createGLContext()) {
        Log::instance().write("createGLContext failed");
        destroyWindow();
        return false;
    }

    SDL_ShowWindow(window);
    // Printable keys take their character from the text the layout types.
    SDL_StartTextInput();
    if (!s.showCursor)
        SDL_ShowCursor(SDL_DISABLE);
    int clientWidth = 0;
    int clientHeight = 0;
    SDL_GL_GetDrawableSize(window, &clientWidth, &clientHeight);
    onResize(clientWidth, clientHeight);

    if (s.fullscreen)
        SDL_Delay(FULLSCREEN_SETTLE_MS);
    return true;
}

bool ApplicationSDL::createGLContext()
{
    GLVersion version = glVersionFromIndex(applicationSettings.glVersion);
    context = SDL_GL_CreateContext(window);
    if (!context) {
        Log::instance().printf("SDL_GL_CreateContext failed: %s for %d.%d", SDL_GetError(), version.major, version.minor);
        return false;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        Log::instance().printf("SDL_GL_MakeCurrent failed: %s", SDL_GetError());
        SDL_GL_DeleteContext(context);
        context = nullptr;
        return false;
    }
    Log::instance().printf("Create OpenGL context for version %d.%d", version.major, version.minor);
    return true;
}

void ApplicationSDL::destroyGLContext()
{
    if (!context)
        return;
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
}

void ApplicationSDL::destroyWindow()
{
    if (window) {
        if (!applicationSettings.showCursor)
            SDL_ShowCursor(SDL_ENABLE);
        SDL_DestroyWindow(window);
        window = nullptr;
        Log::instance().write("Got DESTROY message");
    }
    if (videoInitialised) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInitialised = false;
    }
}

std::string ApplicationSDL::windowSystemExtensions() const
{
    return glxExtensionString(window);
}

bool ApplicationSDL::processMessages()
{
    SDL_Event event;
    if (!SDL_PollEvent(&event))
        return true;
    if (event.type == SDL_QUIT)
        return false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.data1 == POSTED_QUIT_MARKER)
        return false;
    dispatch(event);
    return true;
}

void ApplicationSDL::swapBuffers()
{
    if (window && context)
        SDL_GL_SwapWindow(window);
}

void ApplicationSDL::quit()
{
    if (!window)
        return;
    Log::instance().write("Post QUIT message");
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.data1 = POSTED_QUIT_MARKER;
    SDL_PushEvent(&event);
}

void ApplicationSDL::dispatch(const SDL_Event& event)
{
    // Events of other windows (there are none but ours) go unhandled.
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (window && event.window.windowID == SDL_GetWindowID(window))
            dispatchWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
        onKeyDown(pressedKeyCode(event.key), 1);
        break;
    case SDL_KEYUP:
        onKeyUp(releasedKeyCode(event.key), 1);
        break;
    case SDL_MOUSEMOTION:
        onMouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (int button = mouseButton(event.button.button))
            onMouseDown(event.button.x, event.button.y, button);
        break;
    case SDL_MOUSEBUTTONUP:
        if (int button = mouseButton(event.button.button))
            onMouseUp(event.button.x, event.button.y, button);
        break;
    case SDL_MOUSEWHEEL: {
        // A wheel turn is a press of button 5 (away from the user) or 4
        // (towards), with no release.
        Sint32 delta = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (delta == 0)
            break;
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        onMouseDown(x, y, delta > 0 ? 5 : 4);
        break;
    }
    default:
        break;
    }
}

// A key that types text gives the character SDL's text input reports, which
// knows the layout and the modifiers (Shift+1 types '!'). The window system
// queues that text event right behind its key event, so the two are taken
// together, as one message; a key that types nothing (Control+C, a dead key)
// falls back to the key table.
int ApplicationSDL::pressedKeyCode(const SDL_KeyboardEvent& key)
{
    int code = engineKeyCode(key.keysym.sym, key.keysym.mod);
    if (hasFixedKeyCode(key.keysym.sym))
        return code;
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        code = textKeyCode(next.text.text);
    }
    if (key.keysym.scancode != SDL_SCANCODE_UNKNOWN)
        pressedCodes[key.keysym.scancode] = code + 1; // 0 marks a key not held
    return code;
}

int ApplicationSDL::releasedKeyCode(const SDL_KeyboardEvent& key)
{
    if (key.keysym.scancode != SDL_SCANCODE_UNKNOWN) {
        int& pressed = pressedCodes[key.keysym.scancode];
        if (pressed != 0) {
            int code = pressed - 1;
            pressed = 0;
            return code;
        }
    }
    return engineKeyCode(key.keysym.sym, key.keysym.mod);
}

void ApplicationSDL::dispatchWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        Log::instance().write("Got CLOSE message");
        quit();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        onResize(event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        onActivate();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        onDeactivate();
        break;
    default:
        break;
    }
}

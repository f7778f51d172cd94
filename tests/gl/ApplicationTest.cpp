// The application's run against the real window system and driver: start-up,
// the one-event-one-frame loop, input, quitting, and start-up failures.
#include <GL/glew.h>

#include "demo/DemoApplication.h"
#include "app/Interaction.h"
#include "core/Log.h"

#include "TestLog.h"

#include "Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {
// A demo that records what the platform layer delivers.
class RecordingApplication : public DemoApplication {
public:
    // Stops a run that would not end, so a fault fails instead of hanging.
    static constexpr int FRAME_LIMIT = 5000;

    // The settings run() will use. onSetup copies them into applicationSettings, so a test can
    // change any field after construction and before run().
    ApplicationSettings requested;
    // What onInitiate returns once the queue is drained and queueEvents has run. False takes the
    // start-up failure path that FailingInitiateTerminatesAndLeavesNoWindow checks.
    bool initiateResult = true;
    // Called at the end of onInitiate, while the window and context exist. It can push events,
    // read window state or call quit(). An empty function is skipped.
    std::function<void(RecordingApplication&)> queueEvents;
    // Counted in onFrame. The tests compare it with the number of events pushed, since the loop
    // renders one frame per event.
    int frames = 0;
    int terminations = 0;
    // Only the x coordinate of each motion event is kept, in the order of delivery.
    std::vector<int> moves;
    // Each press is stored as (x, y, button). The wheel also arrives here, as buttons 4 and 5.
    std::vector<std::tuple<int, int, int>> downs;
    std::vector<std::tuple<int, int, int>> ups;
    std::vector<int> keyDowns;
    std::vector<int> keyUps;

    // The 160 x 120 size is the client size that ResizeReportsTheClientSize expects before any
    // resize event.
    RecordingApplication()
    {
        requested.title = "test window";
        requested.width = 160;
        requested.height = 120;
        requested.glVersion = 3;
    }

    // Returns true, so start-up goes on with exactly what the test put in requested.
    bool onSetup() override
    {
        applicationSettings = requested;
        return true;
    }
    // The drain loop waits 20 ms per round and stops only after three rounds in a row find
    // nothing. Any event resets the count, so this takes at least 60 ms.
    bool onInitiate() override
    {
        // Drop what the window system queued while the window appeared, so
        // the loop sees exactly the events of the test.
        for (int quiet = 0; quiet < 3;) {
            SDL_Delay(20);
            SDL_PumpEvents();
            SDL_Event event;
            bool any = false;
            while (SDL_PollEvent(&event))
                any = true;
            // Counting consecutive empty rounds, not empty rounds in total, keeps late
            // window-system events from reaching the test's queue.
            quiet = any ? 0 : quiet + 1;
        }
        if (queueEvents)
            queueEvents(*this);
        // initiateResult is returned after queueEvents runs. A test that sets both would still
        // have its events pushed before start-up fails.
        return initiateResult;
    }
    void onTerminate() override { ++terminations; }
    // FRAME_LIMIT makes the run end through quit(), so a loop that keeps producing frames fails
    // the frame-count checks instead of hanging. Each frame also swaps buffers.
    void onFrame() override
    {
        if (++frames == FRAME_LIMIT)
            quit();
        swapBuffers();
    }
    bool onCreateParts() override { return true; }
    void onMouseMove(int x, int) override { moves.push_back(x); }
    void onMouseDown(int x, int y, int button) override { downs.emplace_back(x, y, button); }
    void onMouseUp(int x, int y, int button) override { ups.emplace_back(x, y, button); }
    void onKeyDown(int key, int) override { keyDowns.push_back(key); }
    // The release is recorded and then passed to DemoApplication::onKeyUp. The escape test expects
    // the release of Escape to end the run, and that depends on the base handler still being
    // called.
    void onKeyUp(int key, int repeat) override
    {
        keyUps.push_back(key);
        DemoApplication::onKeyUp(key, repeat);
    }

    // getWindowHandle returns an untyped pointer; the tests need it as the window to read its ID
    // and flags. After run() it is null.
    SDL_Window* sdlWindow() { return static_cast<SDL_Window*>(getWindowHandle()); }
};

// ASSERT_EQ inside a void helper returns only from push. The test continues, but the fatal failure
// is still recorded.
void push(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Value-initialising the event zeroes every other field, so only the type and the key symbol are
// set.
void pushKey(Uint32 type, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    push(event);
}

// The button, x and y are set; the other fields stay zero from value initialisation.
void pushButton(Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    push(event);
}

// Each test runs in a folder of its own, where the application writes log.txt.
class ApplicationTest : public ::testing::Test {
protected:
    TempDir folder;
    // Captured when the fixture is constructed, before SetUp moves into the temporary folder, so
    // TearDown can go back there.
    std::filesystem::path previous = std::filesystem::current_path();

    // Closing any open log first makes the application open a new log.txt in this test's folder,
    // which log() then reads.
    void SetUp() override
    {
        Log::destroy();
        std::filesystem::current_path(folder.path());
        setBatchMode(true);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // The file is read again on each call, so the result reflects the log as it stands at that
    // moment.
    std::vector<std::string> log() const { return readLines(folder / "log.txt"); }
    bool logHas(const std::string& line) const
    {
        auto lines = log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};
}

// The 40 motion events are queued ahead of quit(), so all of them are handled, one frame each, and
// the quit adds no frame. Afterwards the window is gone and onTerminate has run once.
TEST_F(ApplicationTest, BurstOfQueuedEventsRendersOneFrameAfterEach)
{
    constexpr int BURST = 40;
    RecordingApplication application;
    application.queueEvents = [](RecordingApplication& app) {
        for (int i = 0; i < BURST; ++i) {
            SDL_Event event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.x = i;
            push(event);
        }
        app.quit();
    };
    EXPECT_TRUE(application.run());
    // 40 frames for 40 events shows that a burst is not merged into one frame.
    EXPECT_EQ(application.frames, BURST);
    std::vector<int> expected(BURST);
    for (int i = 0; i < BURST; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(application.moves, expected);
    EXPECT_EQ(application.terminations, 1);
    EXPECT_EQ(application.getWindowHandle(), nullptr);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back(), "Application has quit");
}

// Escape down, 'a' up and Escape up give three events and so three frames. The run ends only after
// the third frame, with the shutdown lines last in the log.
TEST_F(ApplicationTest, EscapeReleaseQuitsAfterTheCurrentFrame)
{
    RecordingApplication application;
    application.queueEvents = [](RecordingApplication&) {
        pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
        pushKey(SDL_KEYUP, SDLK_a);
        pushKey(SDL_KEYUP, SDLK_ESCAPE);
    };
    EXPECT_TRUE(application.run());
    EXPECT_EQ(application.keyDowns, std::vector<int>{27});
    EXPECT_EQ(application.keyUps, (std::vector<int>{'a', 27}));
    EXPECT_EQ(application.frames, 3);
    auto lines = log();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Post QUIT message");
    EXPECT_EQ(lines[lines.size() - 2], "Got DESTROY message");
    EXPECT_EQ(lines.back(), "Application has quit");
    // The log records the context version created, 4.2, and the extension line for it, even though
    // requested.glVersion is 3.
    EXPECT_TRUE(logHas("Create OpenGL context for version 4.2"));
    EXPECT_TRUE(logHas("\tGLEW_VERSION_4_2"));
}

// A close event for this window is followed directly in the log by the quit message, and it costs
// one frame.
TEST_F(ApplicationTest, CloseRequestIsLoggedAndEndsTheLoopThroughQuit)
{
    RecordingApplication application;
    application.queueEvents = [](RecordingApplication& app) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        // The event carries the real window ID so that the application recognises it as its own
        // window.
        event.window.windowID = SDL_GetWindowID(app.sdlWindow());
        push(event);
    };
    EXPECT_TRUE(application.run());
    EXPECT_EQ(application.frames, 1);
    auto lines = log();
    auto close = std::find(lines.begin(), lines.end(), "Got CLOSE message");
    ASSERT_NE(close, lines.end());
    ASSERT_NE(close + 1, lines.end());
    EXPECT_EQ(*(close + 1), "Post QUIT message");
}

// Each button maps to a number: left 1, right 2, middle 3. Only presses and releases of those,
// plus the vertical wheel, reach the handlers.
TEST_F(ApplicationTest, MouseButtonsAndWheel)
{
    RecordingApplication application;
    application.queueEvents = [](RecordingApplication& app) {
        pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2);
        pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4);
        pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6);
        pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 7, 8);
        pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 9, 9);
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = 1;
        push(wheel);
        wheel.wheel.y = -2;
        push(wheel);
        wheel.wheel.y = 0;
        wheel.wheel.x = 1;
        push(wheel);
        app.quit();
    };
    EXPECT_TRUE(application.run());
    // Five presses: three ordinary buttons and two vertical wheel steps. Neither the X1 press nor
    // the horizontal wheel step produces a press.
    ASSERT_EQ(application.downs.size(), 5u);
    EXPECT_EQ(application.downs[0], std::make_tuple(1, 2, 1));
    EXPECT_EQ(application.downs[1], std::make_tuple(3, 4, 2));
    EXPECT_EQ(application.downs[2], std::make_tuple(5, 6, 3));
    // Away from the user is button 5, towards the user button 4.
    EXPECT_EQ(std::get<2>(application.downs[3]), 5);
    EXPECT_EQ(std::get<2>(application.downs[4]), 4);
    // The single release is the left button's, at (7, 8).
    EXPECT_EQ(application.ups, (std::vector<std::tuple<int, int, int>>{{7, 8, 1}}));
}

// After the size event, clientWidth and clientHeight report data1 and data2 (300 x 200), not the
// size the window was created with.
TEST_F(ApplicationTest, ResizeReportsTheClientSize)
{
    RecordingApplication application;
    application.queueEvents = [](RecordingApplication& app) {
        EXPECT_EQ(app.clientWidth(), 160);
        EXPECT_EQ(app.clientHeight(), 120);
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        event.window.windowID = SDL_GetWindowID(app.sdlWindow());
        event.window.data1 = 300;
        event.window.data2 = 200;
        push(event);
        app.quit();
    };
    EXPECT_TRUE(application.run());
    EXPECT_EQ(application.clientWidth(), 300);
    EXPECT_EQ(application.clientHeight(), 200);
}

// onTerminate still runs once when onInitiate fails. No frame is drawn, the window is destroyed,
// the failure and a warning box are logged, and there is no quit line.
TEST_F(ApplicationTest, FailingInitiateTerminatesAndLeavesNoWindow)
{
    RecordingApplication application;
    application.initiateResult = false;
    EXPECT_FALSE(application.run());
    EXPECT_EQ(application.terminations, 1);
    EXPECT_EQ(application.frames, 0);
    EXPECT_EQ(application.getWindowHandle(), nullptr);
    EXPECT_TRUE(logHas("onInitiate failed"));
    EXPECT_TRUE(logHas("Warning box \"Brimwick\": Failed to load demo"));
    EXPECT_FALSE(logHas("Application has quit"));
}

// A driver without the requested version refuses the context itself.
TEST_F(ApplicationTest, RefusedContextFailsStartUpWithoutAWindow)
{
    // The override makes the driver offer a version below the one the application requests. The
    // variable is removed right after run() so that later tests see the normal driver.
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
    RecordingApplication application;
    bool result = application.run();
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    EXPECT_FALSE(result);
    EXPECT_EQ(application.getWindowHandle(), nullptr);
    auto lines = log();
    ASSERT_GE(lines.size(), 4u);
    // The last four log lines give the order of the refusal: the context error naming 4.2, the
    // context failure, window destruction and the window failure. onTerminate never runs.
    const std::string& refusal = lines[lines.size() - 4];
    EXPECT_EQ(refusal.rfind("SDL_GL_CreateContext failed: ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" for 4.2"), std::string::npos) << refusal;
    EXPECT_EQ(lines[lines.size() - 3], "createGLContext failed");
    EXPECT_EQ(lines[lines.size() - 2], "Got DESTROY message");
    EXPECT_EQ(lines.back(), "createWindow failed");
    EXPECT_EQ(application.terminations, 0);
}

// 1234 x 567 is not a mode the display offers. Start-up logs the failed mode change, clears
// fullscreen in the settings and still runs.
TEST_F(ApplicationTest, FullScreenAtAMissingModeGoesOnWindowed)
{
    RecordingApplication application;
    application.requested.fullscreen = true;
    application.requested.width = 1234;
    application.requested.height = 567;
    application.queueEvents = [](RecordingApplication& app) { app.quit(); };
    EXPECT_TRUE(application.run());
    EXPECT_TRUE(logHas("ChangeDisplaySettings failed"));
    EXPECT_FALSE(application.settings().fullscreen);
}

// What the window and context look like while the demo runs, per setting.
TEST_F(ApplicationTest, WindowAndContextFollowTheSettings)
{
    // Each default is a value that no passing check accepts, for example a cursor state of -1. A
    // check can only pass if queueEvents really stored what it saw.
    struct Observed {
        Uint32 flags = 0;
        int cursor = -1;
        bool screenSaver = true;
        GLboolean srgbWrites = GL_FALSE;
        int width = 0;
    };
    // change edits requested before run(). check gets what queueEvents observed while the window
    // existed, plus the finished application.
    struct Case {
        const char* name;
        std::function<void(ApplicationSettings&)> change;
        std::function<void(const Observed&, RecordingApplication&)> check;
    };
    const Case cases[] = {
        {"windowed, on top, cursor hidden", [](ApplicationSettings&) {},
         [](const Observed& seen, RecordingApplication&) {
             // With default settings the window is borderless and on top, not full screen. The
             // cursor is hidden, the screen saver is off and sRGB writes are disabled.
             EXPECT_TRUE(seen.flags & SDL_WINDOW_BORDERLESS);
             EXPECT_TRUE(seen.flags & SDL_WINDOW_ALWAYS_ON_TOP);
             EXPECT_FALSE(seen.flags & SDL_WINDOW_FULLSCREEN);
             EXPECT_EQ(seen.cursor, SDL_DISABLE);
             EXPECT_FALSE(seen.screenSaver);
             EXPECT_EQ(seen.srgbWrites, GL_FALSE);
         }},
        {"not on top, cursor shown", [](ApplicationSettings& s) { s.alwaysOnTop = false; s.showCursor = true; },
         [](const Observed& seen, RecordingApplication&) {
             EXPECT_FALSE(seen.flags & SDL_WINDOW_ALWAYS_ON_TOP);
             EXPECT_EQ(seen.cursor, SDL_ENABLE);
         }},
        {"sRGB", [](ApplicationSettings& s) { s.srgb = true; },
         [](const Observed& seen, RecordingApplication& app) {
             EXPECT_EQ(seen.srgbWrites, GL_TRUE);
             (void)app;
         }},
        {"full screen at the display's own mode", [](ApplicationSettings& s) {
             // The video subsystem is started only to read display 0's desktop mode and is shut
             // down again. The application's own start-up then begins from scratch.
             SDL_DisplayMode desktop{};
             SDL_InitSubSystem(SDL_INIT_VIDEO);
             SDL_GetDesktopDisplayMode(0, &desktop);
             SDL_QuitSubSystem(SDL_INIT_VIDEO);
             s.fullscreen = true;
             s.width = desktop.w;
             s.height = desktop.h;
         },
         [](const Observed& seen, RecordingApplication& app) {
             EXPECT_TRUE(seen.flags & SDL_WINDOW_FULLSCREEN);
             EXPECT_TRUE(app.settings().fullscreen);
             // At the desktop's own mode, full screen is kept and the client width equals the
             // requested width.
             EXPECT_EQ(seen.width, app.settings().width);
         }},
    };
    // Each case builds a new application, so settings and observations do not carry over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingApplication application;
        c.change(application.requested);
        Observed seen;
        // seen is captured by reference and filled during run(), while the window and its GL
        // context are current. That is why glIsEnabled can be queried here.
        application.queueEvents = [&seen](RecordingApplication& app) {
            seen.flags = SDL_GetWindowFlags(app.sdlWindow());
            seen.cursor = SDL_ShowCursor(SDL_QUERY);
            seen.screenSaver = SDL_IsScreenSaverEnabled();
            seen.srgbWrites = glIsEnabled(GL_FRAMEBUFFER_SRGB);
            seen.width = app.clientWidth();
            app.quit();
        };
        ASSERT_TRUE(application.run());
        c.check(seen, application);
        // With sRGB requested, the pixel-format search is logged with 1 x MSAA.
        if (application.requested.srgb) {
            EXPECT_TRUE(logHas("Trying to find a sRGB pixelformat with 1 x MSAA"));
        }
        // The cursor is shown again once the window is gone.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    }
}

// samples starts at -1, so a value of 4 can only come from the query made while the window exists.
TEST_F(ApplicationTest, MultisamplingAsksForItsPixelFormat)
{
    RecordingApplication application;
    application.requested.samples = 4;
    int samples = -1;
    application.queueEvents = [&samples](RecordingApplication& app) {
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        app.quit();
    };
    // The result is ignored: the log line about the pixel-format search is expected either way.
    // The sample count is checked only when the window was created.
    application.run();
    // The two spaces are where the word "sRGB" appears when sRGB is requested.
    EXPECT_TRUE(logHas("Trying to find a  pixelformat with 4 x MSAA"));
    // The window system may lack multisampled visuals; then start-up says so.
    if (!logHas("createWindow failed")) {
        EXPECT_EQ(samples, 4);
    }
}

// Without a video driver nothing can start; the reason is logged once.
TEST_F(ApplicationTest, FailedVideoStartUpIsLoggedOnce)
{
    // An unknown driver name makes video start-up fail. The variable is removed before the checks
    // so that later tests get a working driver.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    RecordingApplication application;
    bool result = application.run();
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(result);
    auto lines = log();
    // Exactly one line starts with the video failure prefix, so the failure is not reported again
    // further on. The count of lines is printed if this fails.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.rfind("SDL_InitSubSystem(SDL_INIT_VIDEO) failed: ", 0) == 0;
              }), 1) << lines.size();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "createWindow failed");
}

// Keys typed by a real X client on the window: printable keys give the
// character the layout types with the modifiers held, on press and release.
TEST_F(ApplicationTest, PrintableKeysGiveTheCharacterTyped)
{
    // xdotool types into this process's window, found by its process id. The commands are:
    // shift+1, a, shift+a and ctrl+c, then Shift down, 2 down, Shift up, 2 up, and Escape.
    RecordingApplication application;
    application.queueEvents = [](RecordingApplication&) {
        std::string window = windowOfProcess(getpid());
        ASSERT_FALSE(window.empty());
        // Shift is let go before the 2 in the last one.
        std::string to = " --window " + window + " ";
        std::string commands = "key" + to + "shift+1 a shift+a ctrl+c keydown" + to + "shift keydown" + to + "2 keyup" +
                               to + "shift keyup" + to + "2 key" + to + "Escape";
        // A non-zero exit status from the shell fails the test at once.
        ASSERT_EQ(std::system(("xdotool " + commands).c_str()), 0);
    };
    ASSERT_TRUE(application.run());
    // The codes are taken by value, so erasing the modifier codes 303 to 306 leaves the recorded
    // vectors untouched.
    auto characters = [](std::vector<int> codes) {
        // Shift and Control come as keys of their own.
        std::erase_if(codes, [](int code) { return code >= 303 && code <= 306; });
        return codes;
    };
    // Shift+2 is '@' on the US layout that Xvfb starts with.
    const std::vector<int> typed{'!', 'a', 'A', 3, '@', 27};
    // Ctrl+C gives 3 and Escape gives 27. Release reports the same character as press, even for
    // the 2 whose Shift was let go first.
    EXPECT_EQ(characters(application.keyDowns), typed);
    EXPECT_EQ(characters(application.keyUps), typed);
}

// The setup dialog in this process on the real window system: the keys that
// end it, closing it, the runs that show none, and what it leaves behind.
#include "app/Interaction.h"
#include "app/SetupDialog.h"
#include "nocturne/Nocturne.h"

#include "Process.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {
// Runs the dialog while another thread waits for its window and then acts
// on it as the viewer would.
class SetupDialogTest : public ::testing::Test {
protected:
    TestLog log;
    TempDir folder;
    std::filesystem::path previous = std::filesystem::current_path();

    void SetUp() override
    {
        std::filesystem::create_directory_symlink(std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data", folder / "data");
        std::filesystem::current_path(folder.path());
        setBatchMode(false);
    }
    void TearDown() override
    {
        setBatchMode(false);
        std::filesystem::current_path(previous);
    }

    bool showWhile(ApplicationSettings& record, const std::function<void(const std::string& window)>& viewer,
                   const LaunchOptions& options = {})
    {
        std::thread acting([&viewer] {
            std::string window = windowOfProcess(getpid());
            EXPECT_FALSE(window.empty()) << "no dialog window";
            viewer(window);
        });
        bool run = SetupDialog().show(record, options);
        acting.join();
        return run;
    }

    static void press(const std::string& window, const char* key)
    {
        EXPECT_EQ(std::system(("xdotool key --window " + window + " " + key).c_str()), 0);
    }

    // Nothing of the dialog is left: no window of this process, no video.
    static void expectNothingLeft()
    {
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        EXPECT_EQ(captureCommand("xdotool search --pid " + std::to_string(getpid()) + " 2>/dev/null"), "");
    }

    bool logged(const std::string& line) const { return log.contains(line); }
};

const std::string SHOWN_PREPARED = "the prepared settings are used as if Run was pressed";
}

TEST_F(SetupDialogTest, EnterRunsWithTheChoicesOfTheDisplay)
{
    ApplicationSettings record = Nocturne::demoSettings();
    EXPECT_TRUE(showWhile(record, [](const std::string& window) { press(window, "Return"); }));
    expectNothingLeft();
    // Whatever modes the display has, the demo's choices come back: 1280 x
    // 720 is either listed and preselected, or nothing is and the size stays.
    EXPECT_EQ(record.width, 1280);
    EXPECT_EQ(record.height, 720);
    EXPECT_TRUE(record.fullscreen);
    EXPECT_TRUE(record.vsync);
    EXPECT_EQ(record.samples, 1);
    EXPECT_EQ(record.anisotropy, 1);
    EXPECT_TRUE(logged("Run: 1280 x 720, full screen on, always on top on, vertical sync on, multisampling 1x, anisotropic 1x"));
    EXPECT_TRUE(logged("PNG: create Texture2D from resource (240x240 3)")) << log.text();
    EXPECT_FALSE(logged("Setup cancelled by the viewer"));
}

TEST_F(SetupDialogTest, EscapeCancelsAndLeavesTheRecord)
{
    ApplicationSettings record = Nocturne::demoSettings();
    record.width = 1920;
    record.height = 1080;
    record.anisotropy = 0;
    EXPECT_FALSE(showWhile(record, [](const std::string& window) { press(window, "Escape"); }));
    expectNothingLeft();
    EXPECT_EQ(record.width, 1920);
    EXPECT_EQ(record.anisotropy, 0);
    EXPECT_TRUE(logged("Setup cancelled by the viewer"));
}

// The window system's close request (SDL turns it into a quit event for the
// last window) cancels like the button.
TEST_F(SetupDialogTest, ClosingTheWindowCancels)
{
    ApplicationSettings record = Nocturne::demoSettings();
    EXPECT_FALSE(showWhile(record, [](const std::string&) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        EXPECT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    }));
    expectNothingLeft();
    EXPECT_TRUE(logged("Setup cancelled by the viewer"));
}

// Unattended runs and a developer's window options never wait for a person;
// a window system that cannot show the dialog does not stop the demo either.
TEST_F(SetupDialogTest, RunsWithoutADialogUseThePreparedSettings)
{
    struct Case {
        const char* name;
        bool batch;
        LaunchOptions options;
        const char* environment;
        std::string line;
    };
    LaunchOptions windowed;
    windowed.windowed = true;
    LaunchOptions capture;
    capture.capture = "demo.mp4";
    const Case cases[] = {
        {"batch", true, {}, nullptr, "Setup dialog not shown in batch mode: " + SHOWN_PREPARED},
        {"window options", false, windowed, nullptr,
         "Setup dialog not shown, the command line sets the window: " + SHOWN_PREPARED},
        {"offline", false, capture, nullptr, "Setup dialog not shown for an offline run: " + SHOWN_PREPARED},
        {"no video", false, {}, "no-such-driver", "Setup dialog could not be shown: " + SHOWN_PREPARED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBatchMode(c.batch);
        if (c.environment)
            setenv("SDL_VIDEODRIVER", c.environment, 1);
        ApplicationSettings record = Nocturne::demoSettings();
        record.width = 1000;
        bool run = SetupDialog().show(record, c.options);
        unsetenv("SDL_VIDEODRIVER");
        EXPECT_TRUE(run);
        EXPECT_EQ(record.width, 1000);
        EXPECT_TRUE(record.fullscreen);
        EXPECT_TRUE(logged(c.line)) << log.text();
        expectNothingLeft();
    }
}

// The demo copies the record and lays the command line's window over it.
TEST_F(SetupDialogTest, NocturneTakesTheRecordAndTheWindowOptions)
{
    const char* arguments[] = {"nocturne", "--size", "320x180"};
    LaunchOptions options = parseLaunchOptions(3, arguments);
    Nocturne demo(options);
    EXPECT_TRUE(demo.onSetup());
    const ApplicationSettings& settings = demo.settings();
    EXPECT_EQ(settings.title, "Marrowlake / Osterhume");
    EXPECT_EQ(settings.width, 320);
    EXPECT_EQ(settings.height, 180);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.glVersion, 3);
    EXPECT_EQ(settings.anisotropy, 1);
}

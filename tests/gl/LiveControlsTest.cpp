// The live controls through the program's own event handling: synthetic key
// events into a playing demo with the silent audio output. A seek lands on
// its target within a frame, a paused clock stands still, and shaders edited,
// broken or deleted while the music plays are rebuilt, kept or reported.
#include <GL/glew.h>

#include "app/Interaction.h"
#include "core/Log.h"
#include "demo/LiveControls.h"
#include "demo/ShaderReloader.h"
#include "nocturne/Nocturne.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {
constexpr float BEATS_PER_SECOND = 160.0f / 60.0f;

void pushKey(SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// The demo with a script run before each frame, and the centre pixel of each
// frame read before it is shown.
class ScriptedDemo : public Nocturne {
public:
    struct Frame {
        float beat;
        double seconds;
        std::array<uint8_t, 4> centre;
    };
    // Runs before frame n; returns false to end the run.
    std::function<bool(ScriptedDemo&, int)> script;
    std::vector<Frame> frames;

    explicit ScriptedDemo(const LaunchOptions& options) : Nocturne(options) {}

    void onFrame() override
    {
        const int n = static_cast<int>(frames.size());
        if (n > 5000 || !script(*this, n)) {
            quit();
            return;
        }
        Nocturne::onFrame();
    }
    void swapBuffers() override
    {
        Frame frame{currentBeat(), frameDuration, {}};
        glReadPixels(clientWidth() / 2, clientHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, frame.centre.data());
        frames.push_back(frame);
        Nocturne::swapBuffers();
    }

    const LiveControls& controls() const { return *liveControls; }
    float frameBeats() const { return float(frameDuration) * BEATS_PER_SECOND; }
};

class LiveControlsTest : public ::testing::Test {
protected:
    TempDir folder;
    std::filesystem::path previous = std::filesystem::current_path();

    void SetUp() override
    {
        // The shaders are copies this test may change; the rest is linked.
        const std::filesystem::path data = std::filesystem::path(NOCTURNE_SOURCE_DIR) / "data";
        std::filesystem::create_directories(folder / "data");
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            if (entry.path().filename() == "shaders")
                std::filesystem::copy(entry.path(), folder / "data/shaders", std::filesystem::copy_options::recursive);
            else
                std::filesystem::create_symlink(entry.path(), folder / "data" / entry.path().filename());
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Log::destroy();
        std::filesystem::current_path(folder.path());
        setBatchMode(true);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    static LaunchOptions liveOptions()
    {
        LaunchOptions options;
        options.batch = true;
        options.live = true;
        options.noFades = true;
        options.windowed = true;
        options.size = WindowSize{320, 180};
        return options;
    }

    void writeShader(const std::string& name, const std::string& text)
    {
        std::ofstream(folder / "data/shaders/post" / name) << text;
    }
    std::vector<std::string> log() const { return readLines(folder / "log.txt"); }
};
}

// Keys are handled between frames, one event a frame, after whatever the
// window system had queued: each step waits for its key to take effect.
TEST_F(LiveControlsTest, SeeksLandOnTheirTargetAndAPausedClockStandsStill)
{
    ScriptedDemo demo(liveOptions());
    enum Step { Play, SeekForward, SeekBack, Pause, Paused, Resume, Done };
    Step step = Play;
    int seeksSeen = 0;
    int landingFrame = -1;
    std::vector<std::pair<float, float>> seeks; // target, beat of the frame drawn after the key
    std::vector<float> pausedBeats;
    float pausedAt = -1.0f;
    int pausedFrame = -1;
    demo.script = [&](ScriptedDemo& d, int n) {
        const float beat = n > 0 ? d.frames.back().beat : 0.0f;
        // A seek handled before frame k shows in frame k, seen before k + 1.
        if (d.controls().seekCount() > seeksSeen) {
            seeksSeen = d.controls().seekCount();
            landingFrame = n;
        } else if (landingFrame >= 0 && n == landingFrame + 1) {
            seeks.emplace_back(d.controls().lastSeekTarget(), beat);
            landingFrame = -1;
        }
        switch (step) {
        case Play:
            if (beat > 6.0f) {
                pushKey(SDLK_RIGHT);
                step = SeekForward;
            }
            break;
        case SeekForward:
            if (seeks.size() == 1 && beat > 12.0f) {
                pushKey(SDLK_DOWN); // eight bars back from about 12: the start
                step = SeekBack;
            }
            break;
        case SeekBack:
            if (seeks.size() == 2 && beat > 1.0f) {
                pushKey(SDLK_SPACE);
                step = Pause;
            }
            break;
        case Pause:
            if (d.paused()) {
                pausedFrame = n;
                step = Paused;
            }
            break;
        case Paused:
            // Frames from pausedFrame on are drawn paused.
            if (pausedAt < 0.0f)
                pausedAt = d.frames[size_t(pausedFrame)].beat;
            pausedBeats.push_back(beat);
            SDL_Delay(30);
            if (pausedBeats.size() == 12) {
                pushKey(SDLK_SPACE);
                step = Resume;
            }
            break;
        case Resume:
            if (!d.paused() && beat > pausedAt + 0.5f)
                step = Done;
            break;
        case Done:
            return false;
        }
        return true;
    };
    ASSERT_TRUE(demo.run());
    ASSERT_EQ(demo.exitCode(), 0) << demo.startUpFailure();
    EXPECT_EQ(step, Done) << "the music did not resume";

    ASSERT_EQ(seeks.size(), 2u);
    // Forward one bar from above beat 6; back eight bars from about 12: 0.
    EXPECT_GT(seeks[0].first, 10.0f);
    EXPECT_EQ(seeks[1].first, 0.0f);
    // Within one frame of the target: the frame lasted what it lasted.
    for (const auto& [target, landed] : seeks) {
        EXPECT_GE(landed, target - 0.01f) << "target " << target;
        EXPECT_LE(landed, target + std::max(demo.frameBeats(), 0.05f)) << "target " << target;
    }
    ASSERT_EQ(pausedBeats.size(), 12u);
    for (float beat : pausedBeats)
        EXPECT_EQ(beat, pausedAt) << "the paused clock moved";
    const auto lines = log();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("Paused at beat ", 0) == 0; }),
              lines.end());
}

// The shader edited is the main part's composite (its settings choose the
// streaks and depth-of-field variant), the last pass before the screen.
TEST_F(LiveControlsTest, ShadersAreRebuiltKeptWhenBrokenAndReportedWhenDeleted)
{
    ScriptedDemo demo(liveOptions());
    const std::string red = "#version 420 core\n"
                            "out vec4 fragment;\n"
                            "void main() { fragment = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const std::string broken = "#version 420 core\nout vec4 fragment;\nvoid main() { fragment = vec4(1.0 }\n";
    const std::string missing = "Shader file data/shaders/post/blit_dof_glow.frag is missing: post/blit_dof_glow keeps its "
                                "previous build";
    enum Step { Play, Reloading, Breaking, Deleting, Done };
    Step step = Play;
    int reloads = 0;
    int framesAfter = 0;
    std::array<uint8_t, 4> reloadedCentre{}, brokenCentre{}, deletedCentre{};
    std::string brokenError;
    float beatBeforeReload = 0.0f, beatAfterReload = 0.0f;
    demo.script = [&](ScriptedDemo& d, int n) {
        // F1 hides the overlay, which would cover the pixel looked at.
        if (n == 0)
            pushKey(SDLK_F1);
        if (n == 0 || d.frames.back().beat < 1.0f || d.controls().overlayVisible())
            return true;
        const ScriptedDemo::Frame& last = d.frames.back();
        const ShaderReloader& reloader = *d.shaderReloader();
        switch (step) {
        case Play:
            writeShader("blit_dof_glow.frag", red);
            pushKey(SDLK_F5);
            beatBeforeReload = last.beat;
            reloads = reloader.reloadCount();
            step = Reloading;
            break;
        case Reloading:
            // The frame drawn after the reload is the last one seen.
            if (reloader.reloadCount() > reloads) {
                reloadedCentre = last.centre;
                beatAfterReload = last.beat;
                writeShader("blit_dof_glow.frag", broken);
                pushKey(SDLK_F5);
                step = Breaking;
            }
            break;
        case Breaking:
            if (!reloader.lastError().empty()) {
                brokenCentre = last.centre;
                brokenError = reloader.lastError();
                std::filesystem::remove(folder / "data/shaders/post/blit_dof_glow.frag");
                pushKey(SDLK_F5);
                step = Deleting;
            }
            break;
        case Deleting:
            if (reloader.lastError() == missing) {
                deletedCentre = last.centre;
                // Looked at again, the missing file is not told again.
                pushKey(SDLK_F5);
                SDL_Delay(600);
                step = Done;
            }
            break;
        case Done:
            // A few frames more, for the last F5 and a poll of the files.
            return ++framesAfter < 8;
        }
        return true;
    };
    ASSERT_TRUE(demo.run());
    ASSERT_EQ(step, Done);

    const std::array<uint8_t, 4> pureRed{255, 0, 0, 255};
    EXPECT_EQ(reloadedCentre, pureRed) << "the edited shader was not used";
    EXPECT_GE(beatAfterReload, beatBeforeReload) << "the music time went back";
    EXPECT_EQ(brokenCentre, pureRed) << "a broken shader must keep the previous program";
    EXPECT_EQ(brokenError.rfind("post/blit_dof_glow keeps its previous build: ", 0), 0u) << brokenError;
    EXPECT_NE(brokenError.find("error"), std::string::npos) << brokenError;
    EXPECT_EQ(deletedCentre, pureRed) << "playing must go on with the previous program";

    const auto lines = log();
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_GE(count("Reloaded program post/blit_dof_glow"), 1);
    EXPECT_EQ(count(missing), 1) << "a deleted file is one line, however often it is looked at";
}

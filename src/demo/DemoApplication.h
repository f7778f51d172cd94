// The demo runtime on top of the platform layer: music, content, the loading
// screen, and the timeline of parts played frame by frame on music time.
#pragma once

#include "app/ApplicationAdapter.h"
#include "app/LaunchOptions.h"
#include "core/Object.h"
#include "demo/FrameStatistics.h"
#include "timeline/PartHost.h"
#include "timeline/Timeline.h"

#include <cstdint>
#include <memory>
#include <string>

class Device;
class LiveControls;
class LiveOverlay;
class LoadingScreen;
class OfflineRun;
class ShaderReloader;
class Song;
class SoundDevice;

class DemoApplication : public ApplicationAdapter, public PartHost {
public:
    explicit DemoApplication(const LaunchOptions& options = {});
    // Releases the loading screen, the device, the song and the sound device.
    ~DemoApplication() override;

    bool onSetup() override { return true; }
    // An offline run (capture, stills, benchmark) opens a window of the
    // frames' size without vertical sync, so frames come as fast as they
    // are drawn.
    bool startUp() override;
    bool onInitiate() override;
    void onTerminate() override;
    void onFrame() override;
    void onKeyDown(int keyCode, int repeat) override;
    void onKeyUp(int keyCode, int repeat) override;
    void onResize(int width, int height) override;

    virtual bool onCreateContent() { return true; }
    virtual bool onCreateParts() = 0;

    // Reads the content description into the registries and takes its song.
    bool loadContentFromXML(const std::string& path);

    void addPart(Part* part, float start, float end, const std::string& name);
    bool initiateParts() { return timeline.initiateParts(); }
    bool renderParts(Device& device, float beat, float frameDuration);
    void terminateParts() { timeline.terminateParts(); }

    // Where the start-up time went, for benchmarks and tools.
    struct StartUpTimes {
        double fadeIn = 0.0;  // seconds, the fade-in with its sleeps
        double fadeOut = 0.0;
        double total = 0.0;   // from the start of onInitiate to its end
    };
    const StartUpTimes& startUpTimes() const { return startTimes; }

    int clientWidth() const override { return width; }
    int clientHeight() const override { return height; }
    void showCamera(const std::string& name) override { cameraName = name; }
    float currentBeat() const { return beat; }
    bool paused() const;
    // What can be played: the timeline, as far as the song goes.
    float playableEndBeat() const;
    // One frame's picture at a beat: the device reset, the clear and the
    // parts active at the beat; false when none was.
    bool drawFrame(float frameBeat, float duration);
    // The live controls' reloader, while --live plays.
    ShaderReloader* shaderReloader() const { return reloader.get(); }
    Song* currentSong() const { return song.get(); }
    Device* renderDevice() const { return device.get(); }

protected:
    // The fade of the loading screen: 32 frames in or out, 25 ms apart.
    void fadeLoadingScreen(bool in);
    // Playback from the song's start beat with its loop, or the beats the
    // command line asks for.
    void startMusic();
    // False, with the range that can be played, when the command line's start
    // or loop lies beyond the timeline or the song.
    bool launchBeatsFit();

    // A frame of the live run: music time, picture, overlay, swap.
    void liveFrame();
    void drawOverlay();
    // The live controls, the overlay and the shader reloader of --live.
    void startLiveControls();

    LaunchOptions launchOptions;
    Ref<SoundDevice> soundDevice;
    Ref<Song> song;
    float loopStart = 0.0f;
    float loopEnd = -1.0f;
    bool looping = false;
    Ref<Device> device;
    uint64_t lastCounter = 0;
    uint64_t counterFrequency = 1;
    double elapsedTime = 0.0;
    double frameDuration = 0.0;
    int width = 0;
    int height = 0;
    float anisotropyLevel = 1.0f;
    float maxAnisotropy = 1.0f;
    Ref<LoadingScreen> loadingScreen;
    Timeline timeline;
    float beat = 0.0f;
    StartUpTimes startTimes;
    FrameStatistics statistics;
    bool frameStarted = false;
    std::unique_ptr<OfflineRun> offlineRun;
    std::unique_ptr<LiveControls> liveControls;
    std::unique_ptr<LiveOverlay> overlay;
    std::unique_ptr<ShaderReloader> reloader;
    std::string cameraName;
    // The overlay's frame rate: frames and time since it was last worked out.
    double overlayRate = 0.0;
    double rateSeconds = 0.0;
    int rateFrames = 0;
};

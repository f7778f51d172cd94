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
#include <string>

class Device;
class LoadingScreen;
class Song;
class SoundDevice;

class DemoApplication : public ApplicationAdapter, public PartHost {
public:
    explicit DemoApplication(const LaunchOptions& options = {});
    // Releases the loading screen, the device, the song and the sound device.
    ~DemoApplication() override;

    bool onSetup() override { return true; }
    bool onInitiate() override;
    void onTerminate() override;
    void onFrame() override;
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
    float currentBeat() const { return beat; }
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
};

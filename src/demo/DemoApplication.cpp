// The demo's start-up, frame and shut-down.
#include "demo/DemoApplication.h"

#include "app/KeyCodes.h"
#include "audio/Song.h"
#include "audio/SoundDevice.h"
#include "core/Log.h"
#include "content/ContentLoader.h"
#include "demo/LoadingScreen.h"
#include "content/Registry.h"
#include "rend/ContextState.h"
#include "rend/Device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

namespace {
double secondsSince(uint64_t counter)
{
    // Counter ticks since the given reading, divided by the tick rate, giving seconds.
    return static_cast<double>(SDL_GetPerformanceCounter() - counter) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// 32 fade frames, each followed by a 25 ms sleep, take at least 0.8 s.
constexpr int FADE_FRAMES = 32;
constexpr float FADE_STEP = 0.032258064f; // 1 / 31
constexpr Uint32 FADE_SLEEP_MS = 25;
}

DemoApplication::DemoApplication(const LaunchOptions& options)
    : launchOptions(options)
{
}

DemoApplication::~DemoApplication()
{
    loadingScreen.reset();
    device.reset();
    song.reset();
    soundDevice.reset();
}

void DemoApplication::addPart(Part* part, float start, float end, const std::string& name)
{
    timeline.addPart(part, start, end, name);
}

bool DemoApplication::renderParts(Device& renderDevice, float time, float duration)
{
    return timeline.renderParts(renderDevice, time, duration);
}

void DemoApplication::fadeLoadingScreen(bool in)
{
    for (int i = 0; i < FADE_FRAMES; ++i) {
        // Fading in, opacity runs 0, 1/31 … 31/31 = 1. Fading out, it runs from 1 down to 0. Each
        // step is drawn, swapped and followed by a sleep.
        float opacity = in ? static_cast<float>(i) * FADE_STEP : 1.0f - static_cast<float>(i) * FADE_STEP;
        loadingScreen->render(*device, opacity);
        swapBuffers();
        SDL_Delay(FADE_SLEEP_MS);
    }
}

bool DemoApplication::onInitiate()
{
    const uint64_t started = SDL_GetPerformanceCounter();
    startTimes = StartUpTimes();
    Log& log = Log::instance();
    log.begin("initiate");
    // Every failed step returns through this, so the "initiate" log section is closed on each
    // path.
    auto fail = [&log] {
        log.end("initiate");
        return false;
    };

    beginStartUpStep();
    loadingScreen = Ref<LoadingScreen>(new LoadingScreen());
    if (!loadingScreen->initiate())
        return fail();

    device = Ref<Device>(new Device());
    // Applied before the device's first reset.
    device->setSendEveryState(launchOptions.sendEveryState);
    device->resetDevice();
    if (device->driverFacts().nonNvidiaVendor) {
        log.begin("AMD driver test");
        log.end("AMD driver test");
    }
    maxAnisotropy = maxTextureAnisotropy();
    // The requested level is capped at what the driver offers, e.g. 16 asked with 8 available
    // gives 8; the loader receives the capped value.
    if (maxAnisotropy < anisotropyLevel)
        anisotropyLevel = maxAnisotropy;

    uint64_t fadeStarted = SDL_GetPerformanceCounter();
    fadeLoadingScreen(true);
    startTimes.fadeIn = secondsSince(fadeStarted);

    beginStartUpStep();
    soundDevice = Ref<SoundDevice>(new SoundDevice());
    if (!soundDevice->initialise())
        return fail();

    beginStartUpStep();
    // onCreateContent runs only when the XML loaded.
    if (!loadContentFromXML("data/demo.xml") || !onCreateContent())
        return fail();
    beginStartUpStep();
    if (!onCreateParts())
        return fail();
    // Before the parts are initiated: a refused command line needs none.
    if (!launchBeatsFit())
        return fail();
    if (!initiateParts())
        return fail();

    // Reset again after the parts' initiation, before the fade-out is drawn.
    device->resetDevice();
    fadeStarted = SDL_GetPerformanceCounter();
    fadeLoadingScreen(false);
    startTimes.fadeOut = secondsSince(fadeStarted);
    // The loading screen is dropped once faded out; frames never draw it.
    loadingScreen.reset();

    // The clock restarts here, so the first frame's duration excludes start-up.
    lastCounter = SDL_GetPerformanceCounter();
    counterFrequency = SDL_GetPerformanceFrequency();
    elapsedTime = 0.0;
    frameDuration = 0.0;
    // The call counts at this point become the baseline, leaving start-up's GL calls out of the
    // per-frame averages.
    statistics.begin(device->callCounter().total());
    frameStarted = false;
    startMusic();

    startTimes.total = secondsSince(started);
    log.end("initiate");
    return true;
}

bool DemoApplication::launchBeatsFit()
{
    // What can be played: the timeline, as far as the song goes.
    float end = timeline.lastEndBeat();
    if (song)
        end = std::min(end, song->lengthInBeats());
    char refusal[256] = "";
    // Written as !(a < b) so a NaN beat, which compares false, is refused too. The start is
    // checked before the loop, so at most one refusal is written.
    if (launchOptions.startBeat && !(*launchOptions.startBeat < end))
        std::snprintf(refusal, sizeof refusal, "--start %g is outside the demo: give a beat from 0 to below %g",
                      double(*launchOptions.startBeat), double(end));
    else if (launchOptions.loop && !(launchOptions.loop->end <= end))
        std::snprintf(refusal, sizeof refusal,
                      "--loop %g:%g is outside the demo: give FIRST:LAST with 0 <= FIRST < LAST <= %g",
                      double(launchOptions.loop->start), double(launchOptions.loop->end), double(end));
    if (refusal[0] == '\0')
        return true;
    Log::instance().write(refusal);
    // A refused command line ends with exit code 2.
    setStartUpFailure(refusal, 2);
    return false;
}

void DemoApplication::startMusic()
{
    float start = loopStart;
    float end = loopEnd;
    bool loop = looping;
    // With --start, the song's loop is kept only if its end lies past the new start. The default
    // loopEnd of -1 therefore turns looping off.
    if (launchOptions.startBeat) {
        start = *launchOptions.startBeat;
        loop = looping && end > start;
    }
    // --loop wins over both, always looping between its two beats.
    if (launchOptions.loop) {
        start = launchOptions.loop->start;
        end = launchOptions.loop->end;
        loop = true;
    }
    soundDevice->playSong(*song, start, end, loop);
}

bool DemoApplication::loadContentFromXML(const std::string& path)
{
    ContentLoader::Environment environment;
    environment.width = applicationSettings.width;
    environment.height = applicationSettings.height;
    environment.anisotropy = anisotropyLevel;
    environment.maxAnisotropy = maxAnisotropy;
    environment.driver = device->driverFacts();
    environment.soundDevice = soundDevice.get();
    ContentLoader loader(environment);
    bool loaded = loader.load(path);
    // Song and loop settings change only when the loader produced a song; that song is kept even
    // when load reports failure.
    if (loader.song()) {
        song = loader.song();
        loopStart = loader.loopStart();
        loopEnd = loader.loopEnd();
        looping = loader.looping();
    }
    return loaded;
}

void DemoApplication::onTerminate()
{
    Log& log = Log::instance();
    // Skipped when start-up failed before the first frame, since there is nothing to report then.
    if (device && frameStarted) {
        // The last frame lasted until now.
        statistics.addFrame(secondsSince(lastCounter));
        statistics.write(device->callCounter().total(), device->sendsEveryState());
    }
    log.begin("terminate");
    // Parts and registries go before the song, sound device and device they may use.
    terminateParts();
    clearRegistries();
    song.reset();
    soundDevice.reset();
    device.reset();
    loadingScreen.reset();
    log.end("terminate");
}

void DemoApplication::onFrame()
{
    uint64_t now = SDL_GetPerformanceCounter();
    // The tick difference since the previous frame, in seconds; elapsedTime accumulates it.
    frameDuration = static_cast<double>(now - lastCounter) / static_cast<double>(counterFrequency);
    elapsedTime += frameDuration;
    lastCounter = now;
    // The first frame's duration is the time since start-up ended; from the
    // second on it is the previous frame's.
    if (frameStarted)
        statistics.addFrame(frameDuration);
    frameStarted = true;

    // Music time drives the parts; without a song every frame is at beat 0.
    beat = song ? song->updateMusicTime() : 0.0f;

    // Each frame starts from a device reset and clears colour to transparent black, depth to 1 and
    // stencil to 0.
    device->resetDevice();
    device->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    device->setClearDepth(1.0);
    device->setClearStencil(0);
    device->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // False from the timeline ends the demo, but only after this frame is shown and the sound
    // updated.
    bool active = renderParts(*device, beat, static_cast<float>(frameDuration));
    swapBuffers();
    soundDevice->update();
    if (!active)
        quit();
}

void DemoApplication::onKeyUp(int keyCode, int)
{
    // Only Escape, and only on release.
    if (keyCode == EngineKey::ESCAPE)
        quit();
}

void DemoApplication::onResize(int newWidth, int newHeight)
{
    // Only stored here; clientWidth and clientHeight return these values.
    width = newWidth;
    height = newHeight;
}

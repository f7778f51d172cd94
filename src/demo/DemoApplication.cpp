// The demo's start-up, frame and shut-down.
#include "demo/DemoApplication.h"

#include "app/KeyCodes.h"
#include "audio/Song.h"
#include "audio/SoundDevice.h"
#include "core/Log.h"
#include "content/ContentLoader.h"
#include "content/Registry.h"
#include "demo/LiveControls.h"
#include "demo/LiveOverlay.h"
#include "demo/LoadingScreen.h"
#include "demo/OfflineRun.h"
#include "demo/ShaderReloader.h"
#include "rend/ContextState.h"
#include "rend/Device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

namespace {
double secondsSince(uint64_t counter)
{
    return static_cast<double>(SDL_GetPerformanceCounter() - counter) / static_cast<double>(SDL_GetPerformanceFrequency());
}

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
    offlineRun.reset();
    overlay.reset();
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

bool DemoApplication::startUp()
{
    if (launchOptions.offline()) {
        applicationSettings.fullscreen = false;
        applicationSettings.vsync = false;
    }
    return ApplicationSDL::startUp();
}

void DemoApplication::fadeLoadingScreen(bool in)
{
    // Quick iterations and offline runs have no one to fade for.
    if (launchOptions.noFades || launchOptions.offline())
        return;
    for (int i = 0; i < FADE_FRAMES; ++i) {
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
    auto fail = [&log] {
        log.end("initiate");
        return false;
    };

    beginStartUpStep();
    loadingScreen = Ref<LoadingScreen>(new LoadingScreen());
    if (!loadingScreen->initiate())
        return fail();

    device = Ref<Device>(new Device());
    device->setSendEveryState(launchOptions.sendEveryState);
    device->resetDevice();
    if (device->driverFacts().nonNvidiaVendor) {
        log.begin("AMD driver test");
        log.end("AMD driver test");
    }
    maxAnisotropy = maxTextureAnisotropy();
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
    if (launchOptions.offline()) {
        offlineRun = std::make_unique<OfflineRun>(*this, launchOptions);
        if (!offlineRun->begin(playableEndBeat(), song ? song->bpm() : 60, song ? song->path() : std::string())) {
            setStartUpFailure(offlineRun->reason(), offlineRun->failureCode());
            return fail();
        }
    }

    device->resetDevice();
    fadeStarted = SDL_GetPerformanceCounter();
    fadeLoadingScreen(false);
    startTimes.fadeOut = secondsSince(fadeStarted);
    loadingScreen.reset();

    lastCounter = SDL_GetPerformanceCounter();
    counterFrequency = SDL_GetPerformanceFrequency();
    elapsedTime = 0.0;
    frameDuration = 0.0;
    statistics.begin(device->callCounter().total());
    frameStarted = false;
    // Offline, music time comes from the frame number: the song stays still.
    if (!offlineRun)
        startMusic();
    if (launchOptions.live)
        startLiveControls();

    startTimes.total = secondsSince(started);
    log.end("initiate");
    return true;
}

float DemoApplication::playableEndBeat() const
{
    float end = timeline.lastEndBeat();
    if (song)
        end = std::min(end, song->lengthInBeats());
    return end;
}

bool DemoApplication::launchBeatsFit()
{
    const float end = playableEndBeat();
    char refusal[256] = "";
    if (launchOptions.startBeat && !(*launchOptions.startBeat < end))
        std::snprintf(refusal, sizeof refusal, "--start %g is outside the demo: give a beat from 0 to below %g",
                      double(*launchOptions.startBeat), double(end));
    else if (launchOptions.loop && !(launchOptions.loop->end <= end))
        std::snprintf(refusal, sizeof refusal,
                      "--loop %g:%g is outside the demo: give FIRST:LAST with 0 <= FIRST < LAST <= %g",
                      double(launchOptions.loop->start), double(launchOptions.loop->end), double(end));
    else if (launchOptions.endBeat && !(*launchOptions.endBeat <= end))
        std::snprintf(refusal, sizeof refusal, "--end %g is outside the demo: give a beat from 0 to %g",
                      double(*launchOptions.endBeat), double(end));
    if (refusal[0] == '\0')
        return true;
    Log::instance().write(refusal);
    setStartUpFailure(refusal, 2);
    return false;
}

void DemoApplication::startMusic()
{
    float start = loopStart;
    float end = loopEnd;
    bool loop = looping;
    if (launchOptions.startBeat) {
        start = *launchOptions.startBeat;
        loop = looping && end > start;
    }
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
    if (offlineRun) {
        // Stopped before its end (Escape, the window closed, Ctrl-C): what
        // it was writing is removed, and the exit code says so.
        if (!offlineRun->end() && exitCode() == 0) {
            const std::string stopped = "The offline run was stopped before its end: an unfinished video is not kept";
            log.write(stopped);
            setStartUpFailure(stopped, 1);
        }
        offlineRun.reset();
    }
    if (overlay) {
        overlay->terminate();
        overlay.reset();
    }
    reloader.reset();
    if (device && frameStarted) {
        // The last frame lasted until now.
        statistics.addFrame(secondsSince(lastCounter));
        statistics.write(device->callCounter().total(), device->sendsEveryState());
    }
    log.begin("terminate");
    terminateParts();
    clearRegistries();
    song.reset();
    soundDevice.reset();
    device.reset();
    loadingScreen.reset();
    log.end("terminate");
}

bool DemoApplication::drawFrame(float frameBeat, float duration)
{
    beat = frameBeat;
    device->resetDevice();
    device->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    device->setClearDepth(1.0);
    device->setClearStencil(0);
    device->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return renderParts(*device, frameBeat, duration);
}

void DemoApplication::onFrame()
{
    if (!offlineRun) {
        liveFrame();
        return;
    }
    switch (offlineRun->frame()) {
    case OfflineRun::Step::Going:
        break;
    case OfflineRun::Step::Done:
        quit();
        break;
    case OfflineRun::Step::Failed:
        setStartUpFailure(offlineRun->reason(), offlineRun->failureCode());
        quit();
        break;
    }
}

void DemoApplication::liveFrame()
{
    uint64_t now = SDL_GetPerformanceCounter();
    frameDuration = static_cast<double>(now - lastCounter) / static_cast<double>(counterFrequency);
    elapsedTime += frameDuration;
    lastCounter = now;
    // The first frame's duration is the time since start-up ended; from the
    // second on it is the previous frame's.
    if (frameStarted)
        statistics.addFrame(frameDuration);
    frameStarted = true;

    // Edited shaders are rebuilt between frames; the music goes on.
    if (reloader)
        reloader->poll(liveControls->takeReloadRequest());

    const float musicBeat = song ? song->updateMusicTime() : 0.0f;
    // While paused the picture stands still too: no time passes for the parts.
    const float duration = paused() ? 0.0f : static_cast<float>(frameDuration);
    bool active = drawFrame(musicBeat, duration);
    if (overlay && liveControls->overlayVisible()) {
        device->beginPass("overlay");
        drawOverlay();
        device->endPass();
    }
    device->beginPass("present");
    swapBuffers();
    device->endPass();
    soundDevice->update();
    if (!active || (launchOptions.endBeat && musicBeat >= *launchOptions.endBeat))
        quit();
}

bool DemoApplication::paused() const
{
    return liveControls && liveControls->paused();
}

void DemoApplication::startLiveControls()
{
    liveControls = std::make_unique<LiveControls>();
    reloader = std::make_unique<ShaderReloader>();
    reloader->watch();
    overlay = std::make_unique<LiveOverlay>();
    if (!overlay->initiate(static_cast<SDL_Window*>(getWindowHandle()), context))
        overlay.reset();
    Log::instance().printf("Live controls: watching the shaders of %zu programs", reloader->watchedPrograms());
}

void DemoApplication::drawOverlay()
{
    // The frame rate over the last half second or so.
    rateSeconds += frameDuration;
    ++rateFrames;
    if (rateSeconds >= 0.5) {
        overlayRate = rateFrames / rateSeconds;
        rateSeconds = 0.0;
        rateFrames = 0;
    }
    LiveOverlay::Facts facts;
    facts.beat = beat;
    facts.paused = paused();
    facts.framesPerSecond = overlayRate;
    facts.frameMilliseconds = frameDuration * 1000.0;
    for (const TimelineEntry& entry : timeline.entries())
        if (entry.start <= beat && beat < entry.end)
            facts.parts += (facts.parts.empty() ? "" : ", ") + entry.name;
    facts.camera = cameraName;
    facts.shaderError = reloader ? reloader->lastError() : std::string();
    device->setBackbuffer(width, height);
    overlay->draw(facts);
}

void DemoApplication::onKeyDown(int keyCode, int)
{
    if (!liveControls || !song)
        return;
    liveControls->handle(LiveControls::requestOf(keyCode), *song, song->updateMusicTime(), playableEndBeat());
}

void DemoApplication::onKeyUp(int keyCode, int)
{
    if (keyCode == EngineKey::ESCAPE)
        quit();
}

void DemoApplication::onResize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
}

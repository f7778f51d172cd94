// The live keys and what they do to the music.
#include "demo/LiveControls.h"

#include "app/KeyCodes.h"
#include "audio/Song.h"
#include "core/Log.h"

#include <algorithm>

LiveControls::Request LiveControls::requestOf(int keyCode)
{
    switch (keyCode) {
    // Each key code maps to one request; any key not listed gives the default Request, whose
    // action is None and which handle() ignores.
    case ' ': return {Action::Pause, 0.0f};
    case EngineKey::LEFT: return {Action::Seek, -BEATS_PER_BAR};
    case EngineKey::RIGHT: return {Action::Seek, BEATS_PER_BAR};
    case EngineKey::DOWN: return {Action::Seek, -BEATS_PER_BAR * LONG_SEEK_BARS};
    case EngineKey::UP: return {Action::Seek, BEATS_PER_BAR * LONG_SEEK_BARS};
    case EngineKey::F1: return {Action::Overlay, 0.0f};
    case EngineKey::F1 + 4: return {Action::Reload, 0.0f}; // F5
    default: return {};
    }
}

// Example: playableEnd 64 makes last 60, so beat 58 seeking +32 lands on 60 and beat 2 seeking -4
// lands on 0. The max keeps last at 0 when playableEnd is under a bar, so std::clamp never gets a
// low bound above its high bound.
float LiveControls::seekTarget(float beat, float beats, float playableEnd)
{
    const float last = std::max(0.0f, playableEnd - BEATS_PER_BAR);
    return std::clamp(beat + beats, 0.0f, last);
}

bool LiveControls::handle(const Request& request, Song& song, float beat, float playableEnd)
{
    Log& log = Log::instance();
    switch (request.action) {
    case Action::None:
        return false;
    case Action::Pause:
        isPaused = !isPaused;
        if (isPaused)
            song.pause();
        else
            song.resume();
        log.printf("%s at beat %.2f", isPaused ? "Paused" : "Resumed", double(beat));
        return true;
    case Action::Seek:
        // The target and the count are kept even when the song refuses the seek.
        seekedTo = seekTarget(beat, request.beats, playableEnd);
        ++seeks;
        if (!song.seekToBeat(seekedTo))
            log.printf("Cannot seek to beat %.2f", double(seekedTo));
        else
            log.printf("Seek from beat %.2f to %.2f", double(beat), double(seekedTo));
        return true;
    // The overlay and reload cases change only flags; the song is left alone.
    case Action::Overlay:
        overlay = !overlay;
        return true;
    case Action::Reload:
        reload = true;
        return true;
    }
    // Reached only for an Action value outside the enum's five.
    return false;
}

bool LiveControls::takeReloadRequest()
{
    // Clearing the flag makes one F5 give exactly one reload, however often this is asked.
    const bool requested = reload;
    reload = false;
    return requested;
}

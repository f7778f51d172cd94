// Keys for developing while the music plays: Space pauses and resumes the
// music and the picture, Left and Right seek one bar, Down and Up eight bars
// (the music follows), F1 shows or hides the overlay, F5 reloads the shaders.
#pragma once

class Song;

class LiveControls {
public:
    static constexpr float BEATS_PER_BAR = 4.0f;
    static constexpr float LONG_SEEK_BARS = 8.0f;

    enum class Action { None, Pause, Seek, Overlay, Reload };
    struct Request {
        Action action = Action::None;
        // Beats to move by, for a seek.
        float beats = 0.0f;
    };

    // What a pressed key asks for.
    static Request requestOf(int keyCode);
    // Where a seek from the beat lands: within [0, last], where last is a
    // bar before the end of what can be played (or 0 for less), so a seek
    // never ends the demo by itself.
    static float seekTarget(float beat, float beats, float playableEnd);

    // Carries out the request on the song; true when the key was one of the
    // controls. A reload is left to the caller (reloadRequested).
    bool handle(const Request& request, Song& song, float beat, float playableEnd);

    bool paused() const { return isPaused; }
    bool overlayVisible() const { return overlay; }
    // True once after F5.
    bool takeReloadRequest();
    // The beat the last seek went to, and how many seeks there were.
    float lastSeekTarget() const { return seekedTo; }
    int seekCount() const { return seeks; }

private:
    bool isPaused = false;
    bool overlay = true;
    bool reload = false;
    float seekedTo = 0.0f;
    int seeks = 0;
};

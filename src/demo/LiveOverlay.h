// The overlay of the live controls, drawn with Dear ImGui over the finished
// frame: beat and bar, frame rate and time, the parts playing and the camera,
// and the reason a shader did not build.
#pragma once

#include <string>

struct SDL_Window;
struct ImGuiContext;

class LiveOverlay {
public:
    struct Facts {
        float beat = 0.0f;
        bool paused = false;
        double framesPerSecond = 0.0;
        double frameMilliseconds = 0.0;
        std::string parts;
        std::string camera;
        std::string shaderError;
    };

    LiveOverlay() = default;
    ~LiveOverlay();
    LiveOverlay(const LiveOverlay&) = delete;
    LiveOverlay& operator=(const LiveOverlay&) = delete;

    // Needs the window and its current GL context; false after a log line.
    bool initiate(SDL_Window* window, void* glContext);
    // Draws into the back buffer, whose state ImGui's renderer restores after
    // itself, so the device's state cache stays true.
    void draw(const Facts& facts);
    void terminate();

    // "bar 3, beat 2" for beat 9.5 in four beats a bar.
    static std::string barText(float beat);

private:
    ImGuiContext* context = nullptr;
};

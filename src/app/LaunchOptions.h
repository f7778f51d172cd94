// Command-line options. Without any, the program behaves exactly as designed;
// each option only adds a way to work on or test the demo.
#pragma once

#include <optional>
#include <string>

struct BeatRange {
    float start;
    float end;
};

struct WindowSize {
    int width;
    int height;
};

struct LaunchOptions {
    bool help = false;
    // Warning boxes and dialogs become log lines; nothing waits for a person.
    bool batch = false;
    // Open a window instead of switching the display to full screen.
    bool windowed = false;
    // A window of this size (implies windowed).
    std::optional<WindowSize> size;
    // Start the music, and so the timeline, at this beat.
    std::optional<float> startBeat;
    // Play this beat range over and over.
    std::optional<BeatRange> loop;
    // The device sends every state on every change, bypassing its cache: a
    // fault that goes away with it is a cache fault.
    bool sendEveryState = false;
    // Empty when the command line was understood.
    std::string error;
};

LaunchOptions parseLaunchOptions(int argc, const char* const* argv);
std::string launchUsage(const std::string& programName);

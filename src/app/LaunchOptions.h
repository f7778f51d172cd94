// Command-line options. Without any, the program behaves exactly as designed;
// each option only adds a way to work on or test the demo.
#pragma once

#include "app/ApplicationSettings.h"

#include <optional>
#include <string>
#include <vector>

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

    // Offline runs: the timeline is rendered frame by frame at a fixed rate,
    // music time taken from the frame number, as fast as the machine goes.
    // Render into this video file (music track included).
    std::optional<std::string> capture;
    // Frames per second of the offline clock.
    int framesPerSecond = 60;
    // FFmpeg's names of the encoders.
    std::string videoCodec = "libx264";
    std::string audioCodec = "aac";
    // Write PNG pictures into this folder, and a contact sheet of them.
    std::optional<std::string> stills;
    // The stills' beats: these, or else every stillEvery beats from the start.
    std::vector<float> stillBeats;
    float stillEvery = 16.0f;
    // Time the passes of every frame and print a table; with a capture the
    // frames are rendered once without and once with it.
    bool benchmark = false;
    std::string benchmarkJson = "benchmark.json";
    // Stop at this beat instead of the end of the timeline.
    std::optional<float> endBeat;

    // Live controls while developing: pause, seek, the overlay, shader reloads.
    bool live = false;
    // No fading loading screen: quicker iterations.
    bool noFades = false;

    bool offline() const { return capture || stills || benchmark; }

    // Empty when the command line was understood.
    std::string error;
};

LaunchOptions parseLaunchOptions(int argc, const char* const* argv);
std::string launchUsage(const std::string& programName);
// --windowed and --size over the settings the setup chose: a window, of the
// given size.
void applyWindowOptions(const LaunchOptions& options, ApplicationSettings& settings);

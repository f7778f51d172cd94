// Command-line options. Without any, the program behaves exactly as designed;
// each option only adds a way to work on or test the demo.
#pragma once

#include <string>

struct LaunchOptions {
    bool help = false;
    // Warning boxes and dialogs become log lines; nothing waits for a person.
    bool batch = false;
    // Open a window instead of switching the display to full screen.
    bool windowed = false;
    // Empty when the command line was understood.
    std::string error;
};

LaunchOptions parseLaunchOptions(int argc, const char* const* argv);
std::string launchUsage(const std::string& programName);

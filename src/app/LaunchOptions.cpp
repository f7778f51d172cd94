// Parsing of the command line.
#include "app/LaunchOptions.h"

LaunchOptions parseLaunchOptions(int argc, const char* const* argv)
{
    LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--batch")
            options.batch = true;
        else if (argument == "--windowed")
            options.windowed = true;
        else if (options.error.empty())
            options.error = "unknown option '" + argument + "'";
    }
    return options;
}

std::string launchUsage(const std::string& programName)
{
    return "Usage: " + programName + " [options]\n"
           "Plays the demo from the data/ folder of the working directory and writes\n"
           "its trace to log.txt there.\n"
           "\n"
           "Options:\n"
           "  --batch      never block: warning boxes and dialogs become log lines\n"
           "  --windowed   open a window instead of switching to full screen\n"
           "  --help       show this text\n"
           "\n"
           "Keys: releasing Escape quits.\n";
}

// Parsing of the command line.
#include "app/LaunchOptions.h"

#include <charconv>
#include <cmath>

namespace {
// from_chars must use every character and give a finite number, so "1.5x", an empty text, "inf"
// and "nan" all fail.
bool parseFloat(const std::string& text, float& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// Like parseFloat but for int; a number outside int's range fails with result_out_of_range.
bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// "A:B" with A < B, in beats.
bool parseBeatRange(const std::string& text, BeatRange& range)
{
    // Only the first colon splits, so "1:2:3" leaves "2:3" for the end, which fails. "16:32" gives
    // start 16 and end 32, while "32:16" and "-1:4" fail.
    size_t colon = text.find(':');
    return colon != std::string::npos && parseFloat(text.substr(0, colon), range.start) &&
           parseFloat(text.substr(colon + 1), range.end) && range.start >= 0.0f && range.start < range.end;
}

// "WxH", both at least 1.
bool parseWindowSize(const std::string& text, WindowSize& size)
{
    // Only a lower-case x separates, so "960x540" parses and "960X540" fails; each side must lie
    // between 1 and 16384.
    size_t x = text.find('x');
    return x != std::string::npos && parseInt(text.substr(0, x), size.width) &&
           parseInt(text.substr(x + 1), size.height) && size.width > 0 && size.height > 0 && size.width <= 16384 &&
           size.height <= 16384;
}
}

LaunchOptions parseLaunchOptions(int argc, const char* const* argv)
{
    LaunchOptions options;
    // Only the first message is kept, yet parsing goes on, so later valid options still take
    // effect.
    auto fail = [&options](const std::string& message) {
        if (options.error.empty())
            options.error = message;
    };
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option that needs a value, given last, fails on this flag without reading past argv.
        bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--batch") {
            options.batch = true;
        } else if (argument == "--send-every-state") {
            options.sendEveryState = true;
        } else if (argument == "--windowed") {
            options.windowed = true;
        } else if (argument == "--size") {
            WindowSize size{};
            // The value is consumed even when it fails to parse, so in "--size big --batch" the
            // --batch is still seen.
            if (hasValue && parseWindowSize(argv[++i], size)) {
                options.size = size;
                // A valid size also implies a window; on failure size stays as it was.
                options.windowed = true;
            } else {
                fail("--size needs WIDTHxHEIGHT, for example 960x540");
            }
        } else if (argument == "--start") {
            float beat = 0.0f;
            // "-4" parses as a number but is refused, since beats start at 0.
            if (hasValue && parseFloat(argv[++i], beat) && beat >= 0.0f)
                options.startBeat = beat;
            else
                fail("--start needs a beat of 0 or more, for example 32");
        } else if (argument == "--loop") {
            BeatRange range{};
            if (hasValue && parseBeatRange(argv[++i], range))
                options.loop = range;
            else
                fail("--loop needs FIRST:LAST beats with FIRST below LAST, for example 16:32");
        } else {
            // Any other word, a stray value included, is an error. --help does not stop parsing,
            // so later errors are still recorded.
            fail("unknown option '" + argument + "'");
        }
    }
    // A repeated option overwrites an earlier valid value; a failed repeat keeps the earlier one
    // and records the error.
    return options;
}

std::string launchUsage(const std::string& programName)
{
    // programName is inserted exactly as given; the rest is fixed text.
    return "Usage: " + programName + " [options]\n"
           "Plays the demo from the data/ folder of the working directory and writes\n"
           "its trace to log.txt there.\n"
           "\n"
           "Options:\n"
           "  --batch             never block: warning boxes and dialogs become log lines\n"
           "  --windowed          open a window instead of switching to full screen\n"
           "  --size WxH          open a window of W x H pixels (implies --windowed)\n"
           "  --start BEAT        start the music and the timeline at this beat\n"
           "  --loop FIRST:LAST   play the beats from FIRST to LAST over and over\n"
           "                      (both within the timeline and the song)\n"
           "  --send-every-state  send every GL state on every change, past the device's\n"
           "                      cache: a fault that goes away with it is a cache fault\n"
           "  --help              show this text\n"
           "\n"
           "At exit log.txt gets a summary of the frames played: their number and rate,\n"
           "frame-time percentiles and GL calls per frame by kind.\n"
           "\n"
           "Keys: releasing Escape quits.\n"
           "\n"
           "Exit code: 0 after a run, 1 when the start failed (the reason goes to standard\n"
           "error, the whole trace to log.txt), 2 for options it cannot play.\n";
}

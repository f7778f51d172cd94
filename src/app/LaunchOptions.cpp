// Parsing of the command line.
#include "app/LaunchOptions.h"

#include <charconv>
#include <cmath>

namespace {
bool parseFloat(const std::string& text, float& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// "A:B" with A < B, in beats.
bool parseBeatRange(const std::string& text, BeatRange& range)
{
    size_t colon = text.find(':');
    return colon != std::string::npos && parseFloat(text.substr(0, colon), range.start) &&
           parseFloat(text.substr(colon + 1), range.end) && range.start >= 0.0f && range.start < range.end;
}

// "B,B,B", beats of 0 or more.
bool parseBeatList(const std::string& text, std::vector<float>& beats)
{
    size_t from = 0;
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            comma = text.size();
        float beat = 0.0f;
        if (!parseFloat(text.substr(from, comma - from), beat) || beat < 0.0f)
            return false;
        beats.push_back(beat);
        from = comma + 1;
    }
    return !beats.empty();
}

// "WxH", both at least 1.
bool parseWindowSize(const std::string& text, WindowSize& size)
{
    size_t x = text.find('x');
    return x != std::string::npos && parseInt(text.substr(0, x), size.width) &&
           parseInt(text.substr(x + 1), size.height) && size.width > 0 && size.height > 0 && size.width <= 16384 &&
           size.height <= 16384;
}
}

LaunchOptions parseLaunchOptions(int argc, const char* const* argv)
{
    LaunchOptions options;
    auto fail = [&options](const std::string& message) {
        if (options.error.empty())
            options.error = message;
    };
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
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
            if (hasValue && parseWindowSize(argv[++i], size)) {
                options.size = size;
                options.windowed = true;
            } else {
                fail("--size needs WIDTHxHEIGHT, for example 960x540");
            }
        } else if (argument == "--start") {
            float beat = 0.0f;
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
        } else if (argument == "--capture") {
            if (hasValue && argv[i + 1][0] != '\0')
                options.capture = argv[++i];
            else
                fail("--capture needs a video file, for example nocturne.mp4");
        } else if (argument == "--fps") {
            int rate = 0;
            if (hasValue && parseInt(argv[++i], rate) && rate >= 1 && rate <= 240)
                options.framesPerSecond = rate;
            else
                fail("--fps needs frames per second from 1 to 240, for example 30");
        } else if (argument == "--video-codec" || argument == "--audio-codec") {
            if (hasValue && argv[i + 1][0] != '\0')
                (argument == "--video-codec" ? options.videoCodec : options.audioCodec) = argv[++i];
            else
                fail(argument + " needs an FFmpeg encoder's name, for example " +
                     (argument == "--video-codec" ? "libx264" : "aac"));
        } else if (argument == "--stills") {
            if (hasValue && argv[i + 1][0] != '\0')
                options.stills = argv[++i];
            else
                fail("--stills needs a folder for the pictures");
        } else if (argument == "--still-every") {
            float every = 0.0f;
            if (hasValue && parseFloat(argv[++i], every) && every > 0.0f)
                options.stillEvery = every;
            else
                fail("--still-every needs a number of beats above 0, for example 16");
        } else if (argument == "--still-beats") {
            options.stillBeats.clear();
            if (!(hasValue && parseBeatList(argv[++i], options.stillBeats)))
                fail("--still-beats needs beats of 0 or more separated by commas, for example 8,16,40.5");
        } else if (argument == "--end") {
            float beat = 0.0f;
            if (hasValue && parseFloat(argv[++i], beat) && beat > 0.0f)
                options.endBeat = beat;
            else
                fail("--end needs a beat above 0, for example 64");
        } else if (argument == "--benchmark") {
            options.benchmark = true;
        } else if (argument == "--benchmark-json") {
            if (hasValue && argv[i + 1][0] != '\0')
                options.benchmarkJson = argv[++i];
            else
                fail("--benchmark-json needs a file name");
        } else if (argument == "--live") {
            options.live = true;
        } else if (argument == "--no-fades") {
            options.noFades = true;
        } else {
            fail("unknown option '" + argument + "'");
        }
    }
    // Options that cannot go together.
    if (options.offline() && options.loop)
        fail("--loop plays live: it does not go with --capture, --stills or --benchmark");
    if (options.offline() && options.live)
        fail("--live plays live: it does not go with --capture, --stills or --benchmark");
    if (options.startBeat && options.endBeat && !(*options.startBeat < *options.endBeat))
        fail("--end must lie after --start");
    if ((!options.stillBeats.empty()) && !options.stills)
        fail("--still-beats needs --stills FOLDER");
    return options;
}

std::string launchUsage(const std::string& programName)
{
    return "Usage: " + programName + " [options]\n"
           "Plays the demo from the data/ folder of the working directory and writes\n"
           "its trace to log.txt there.\n"
           "\n"
           "Options:\n"
           "  --batch             never block: no setup dialog (the prepared settings are\n"
           "                      used), warning boxes become log lines\n"
           "  --windowed          open a window instead of switching to full screen, with\n"
           "                      no setup dialog\n"
           "  --size WxH          open a window of W x H pixels (implies --windowed)\n"
           "  --start BEAT        start the music and the timeline at this beat\n"
           "  --loop FIRST:LAST   play the beats from FIRST to LAST over and over\n"
           "                      (both within the timeline and the song)\n"
           "  --end BEAT          stop at this beat instead of the end of the timeline\n"
           "  --send-every-state  send every GL state on every change, past the device's\n"
           "                      cache: a fault that goes away with it is a cache fault\n"
           "  --no-fades          skip the loading screen's fades (quicker iterations)\n"
           "  --help              show this text\n"
           "\n"
           "Offline (the timeline rendered frame by frame at a fixed rate, music time\n"
           "from the frame number, as fast as the machine goes; the window shows it):\n"
           "  --capture FILE      encode a video with the music track (H.264 and AAC in MP4\n"
           "                      by default) through FFmpeg; the size is --size (1280x720\n"
           "                      without it, even numbers)\n"
           "  --fps N             frames per second of the offline clock (default 60)\n"
           "  --video-codec NAME  FFmpeg's video encoder (default libx264)\n"
           "  --audio-codec NAME  FFmpeg's audio encoder (default aac)\n"
           "  --stills FOLDER     PNG pictures at beats, and contact-sheet.png of them all\n"
           "  --still-every BEATS a still every so many beats from the start (default 16)\n"
           "  --still-beats LIST  stills at these beats instead, for example 8,16,40.5\n"
           "  --benchmark         time every pass of every frame (GL timer queries), print\n"
           "                      a table and write it as JSON; with --capture the frames\n"
           "                      are rendered once without and once with the capture\n"
           "  --benchmark-json FILE  where the JSON goes (default benchmark.json)\n"
           "\n"
           "Live (in a window):\n"
           "  --live              keys for developing: F1 shows or hides an overlay (beat,\n"
           "                      bar, frame rate, part, camera, shader errors), Space\n"
           "                      pauses and resumes, Left/Right seek one bar, Down/Up\n"
           "                      eight bars, F5 reloads the shaders (changed files are\n"
           "                      reloaded by themselves)\n"
           "\n"
           "At exit log.txt gets a summary of the frames played: their number and rate,\n"
           "frame-time percentiles and GL calls per frame by kind.\n"
           "\n"
           "Without --batch, --windowed, --size or an offline option a setup dialog comes\n"
           "first, to choose the resolution and a few switches: Enter runs the demo,\n"
           "Escape cancels.\n"
           "\n"
           "Keys: releasing Escape quits; so do closing the window and Ctrl-C.\n"
           "\n"
           "Exit code: 0 after a run or a cancelled setup, 1 when the start failed or a\n"
           "capture could not be finished (the reason goes to standard error, the whole\n"
           "trace to log.txt), 2 for options it cannot play.\n";
}

void applyWindowOptions(const LaunchOptions& options, ApplicationSettings& settings)
{
    if (options.windowed)
        settings.fullscreen = false;
    if (options.size) {
        settings.width = options.size->width;
        settings.height = options.size->height;
    }
}

// A progress line that suits a terminal and a log alike.
#include "demo/ProgressLine.h"

#include <unistd.h>

ProgressLine::ProgressLine(FILE* stream)
    : out(stream)
    , terminal(isatty(fileno(stream)) != 0)
{
}

std::string ProgressLine::describe(float beat, float endBeat, uint64_t frame, uint64_t frames, double seconds)
{
    // Example: frame 120 of 480 after 4 s gives 25%, 30 fps and 360 / 30 = 12 s, shown as "0:12
    // left". No frames counts as done, and no time yet gives no rate and 0:00 left.
    const double done = frames > 0 ? double(frame) / double(frames) : 1.0;
    const double rate = seconds > 0.0 ? double(frame) / seconds : 0.0;
    const double left = rate > 0.0 ? double(frames - frame) / rate : 0.0;
    const int leftSeconds = int(left + 0.5);
    char text[160];
    std::snprintf(text, sizeof text, "beat %.1f / %g  %3d%%  %.1f fps  %d:%02d left", double(beat), double(endBeat),
                  int(done * 100.0), rate, leftSeconds / 60, leftSeconds % 60);
    return text;
}

void ProgressLine::start(const std::string& what, uint64_t frames, float endBeat)
{
    title = what;
    total = frames;
    end = endBeat;
    started = Clock::now();
    shown = started;
    // Starting at -1 makes the first update on a non-terminal write a line, even at tenth 0.
    tenthsShown = -1;
    lastFrame = 0;
}

void ProgressLine::update(uint64_t frame, float beat)
{
    lastFrame = frame;
    lastBeat = beat;
    const Clock::time_point now = Clock::now();
    if (terminal) {
        // On a terminal the line is rewritten at most every 250 ms, however fast frames come.
        if (now - shown >= std::chrono::milliseconds(250)) {
            show(frame, beat, false);
            shown = now;
        }
        return;
    }
    // Example: with 480 frames, frame 48 reaches tenth 1, so about ten lines are written in all.
    const int tenths = total > 0 ? int(frame * 10 / total) : 10;
    if (tenths > tenthsShown) {
        tenthsShown = tenths;
        show(frame, beat, false);
    }
}

void ProgressLine::finish()
{
    // Shows the total frames and the end beat whatever the last update was, then ends the line.
    show(total, end, true);
}

void ProgressLine::show(uint64_t frame, float beat, bool last)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const std::string text = title + ": " + describe(beat, end, frame, total, seconds);
    if (terminal)
        std::fprintf(out, "\r%-78s%s", text.c_str(), last ? "\n" : "");
    else
        std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
}

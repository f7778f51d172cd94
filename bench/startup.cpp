// Measures the demo's start-up: from the start of onInitiate to the first
// timeline frame, split into the fixed fade sleeps and the rest (loading,
// shader compilation, audio start). Runs the real demo in this process on
// the current display with its data folder; prints the figures.
#include "app/Interaction.h"
#include "core/Log.h"
#include "nocturne/Nocturne.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {
class TimedNocturne : public Nocturne {
public:
    using Nocturne::Nocturne;

    bool onInitiate() override
    {
        initiateStarted = SDL_GetPerformanceCounter();
        return Nocturne::onInitiate();
    }
    void onFrame() override
    {
        if (firstFrame == 0)
            firstFrame = SDL_GetPerformanceCounter();
        Nocturne::onFrame();
        quit();
    }

    uint64_t initiateStarted = 0;
    uint64_t firstFrame = 0;
};
}

int main(int argc, char** argv)
{
    const std::filesystem::path source = NOCTURNE_SOURCE_DIR_FOR_BENCH;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    std::filesystem::current_path(source);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setBatchMode(true);
    std::printf("%-4s %12s %12s %12s %12s\n", "run", "total ms", "fades ms", "rest ms", "first frame");
    for (int run = 0; run < runs; ++run) {
        const char* arguments[] = {"nocturne", "--size", "1280x720"};
        TimedNocturne demo(parseLaunchOptions(3, arguments));
        if (!demo.run() || demo.firstFrame == 0) {
            std::fprintf(stderr, "the demo did not start; see log.txt\n");
            return 1;
        }
        const auto& times = demo.startUpTimes();
        double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        double toFirstFrame = static_cast<double>(demo.firstFrame - demo.initiateStarted) / frequency;
        double fades = times.fadeIn + times.fadeOut;
        std::printf("%-4d %12.1f %12.1f %12.1f %12.1f\n", run + 1, toFirstFrame * 1000.0, fades * 1000.0,
                    (toFirstFrame - fades) * 1000.0, (toFirstFrame - times.total) * 1000.0);
    }
    std::printf("fades: 64 frames with 25 ms sleeps each (1600 ms of sleeping); rest: content, programs, audio\n");
    return 0;
}

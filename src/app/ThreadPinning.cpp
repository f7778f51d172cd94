// Processor binding with sched_setaffinity, priority through SDL.
#include "app/ThreadPinning.h"

#include "core/Log.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstring>

void ThreadPinning::pin()
{
    // A second pin() returns at once, so previous still holds the set from before the first one
    // and release() can restore it.
    if (pinned)
        return;
    if (sched_getaffinity(0, sizeof previous, &previous) != 0) {
        Log::instance().printf("sched_getaffinity failed: %s", std::strerror(errno));
    } else {
        cpu_set_t first;
        CPU_ZERO(&first);
        // Keeps only the lowest-numbered processor the thread may use: an allowed set {2, 5, 7}
        // becomes {2}.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &previous)) {
                CPU_SET(cpu, &first);
                break;
            }
        }
        // pinned is set only when the binding took, so release() restores only a binding this
        // object made.
        if (sched_setaffinity(0, sizeof first, &first) == 0)
            pinned = true;
        else
            Log::instance().printf("sched_setaffinity failed: %s", std::strerror(errno));
    }
    // The priority is raised even when reading or setting the affinity failed.
    if (SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) != 0)
        Log::instance().printf("SDL_SetThreadPriority failed: %s", SDL_GetError());
}

void ThreadPinning::release()
{
    if (!pinned)
        return;
    sched_setaffinity(0, sizeof previous, &previous);
    pinned = false;
}

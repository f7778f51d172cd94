// Buffers are due at absolute times counted from the start, so sleeping late
// never accumulates: the output keeps the pace of the wall clock. A buffer is
// heard when it is due; on the playback clock it counts from one latency
// before that, like a device's buffer from the moment it is handed over, so
// that music time (position minus latency) is exactly what is heard.
#include "audio/SilentAudioOutput.h"

#include "audio/AudioMixer.h"

#include <SDL2/SDL.h>
#include <sched.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
// Further behind than this (a starved thread), the schedule starts afresh
// instead of mixing a burst of buffers to catch up.
constexpr auto MAX_BEHIND = std::chrono::milliseconds(250);
constexpr int64_t REBASE_PERIODS = int64_t(1) << 20;
// How many periods ahead of its time on the clock a buffer is mixed. A
// machine busy with other work (two cores drawing in software) may wake this
// thread tens of milliseconds late; a buffer mixed that far ahead keeps the
// clock supplied through such a wait. What is heard does not change: only
// when the mix is done.
constexpr int LEAD_PERIODS = 4;
}

SilentAudioOutput::SilentAudioOutput(int rate, int bufferFrames, std::shared_ptr<AudioMixer> source)
    : sampleRate(rate)
    , frames(bufferFrames)
    , mixer(std::move(source))
    , buffer(size_t(bufferFrames) * 2)
{
    thread = std::thread([this] { run(); });
}

SilentAudioOutput::~SilentAudioOutput()
{
    {
        std::lock_guard guard(lock);
        quitting = true;
    }
    wake.notify_all();
    thread.join();
}

bool SilentAudioOutput::start()
{
    {
        std::lock_guard guard(lock);
        running = true;
    }
    wake.notify_all();
    return true;
}

void SilentAudioOutput::stop()
{
    std::lock_guard guard(lock);
    running = false;
}

void SilentAudioOutput::setMonitor(AudioMonitor monitor)
{
    std::lock_guard guard(lock);
    listener = std::move(monitor);
}

void SilentAudioOutput::run()
{
    // Best effort, like a sound driver's thread; refusal only costs precision.
    // The thread starts bound where its creator was, and a host may have
    // pinned that thread to one processor: free this one to run beside it.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    cpu_set_t processors;
    CPU_ZERO(&processors);
    for (long i = 0, count = sysconf(_SC_NPROCESSORS_CONF); i < count && i < CPU_SETSIZE; ++i)
        CPU_SET(size_t(i), &processors);
    sched_setaffinity(0, sizeof processors, &processors);
    std::unique_lock guard(lock);
    while (!quitting) {
        if (!running) {
            wake.wait(guard, [this] { return running || quitting; });
            continue;
        }
        // A run of buffers: the n-th is due at origin + n periods, exactly.
        const auto period = std::chrono::nanoseconds(int64_t(frames) * 1000000000 / sampleRate);
        const auto latency = std::chrono::milliseconds(latencyOf(frames, sampleRate));
        // The first buffer is taken now.
        Clock::time_point origin = Clock::now() + latency + LEAD_PERIODS * period;
        for (int64_t n = 0; running && !quitting; ++n) {
            auto due = origin + std::chrono::nanoseconds(n * frames * int64_t(1000000000) / sampleRate);
            if (n == REBASE_PERIODS) {
                origin = due; // keeps n x frames x 10^9 far from overflow
                n = 0;
            }
            auto handed = due - latency;
            // Each buffer is mixed a few periods before its time on the
            // clock, so a late wake-up never leaves the clock without frames.
            auto taken = handed - LEAD_PERIODS * period;
            if (Clock::now() - taken > MAX_BEHIND)
                break;
            if (wake.wait_until(guard, taken, [this] { return !running || quitting; }))
                break;
            guard.unlock();
            mixer->mix(buffer.data(), frames, handed);
            guard.lock();
            if (listener)
                listener(buffer.data(), frames, due);
        }
    }
}

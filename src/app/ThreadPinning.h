// Keeps a thread on one processor at a raised priority, for steady frame
// timing, and lets it go again.
#pragma once

#include <sched.h>

class ThreadPinning {
public:
    ThreadPinning() = default;
    // Gives the thread back the processors it had.
    ~ThreadPinning() { release(); }
    ThreadPinning(const ThreadPinning&) = delete;
    ThreadPinning& operator=(const ThreadPinning&) = delete;

    // Binds the calling thread to the first processor it may use and raises
    // its priority. Threads it starts afterwards inherit the binding (and on
    // Linux the priority), so pin only once the GL driver and the audio
    // layer have started theirs. Best effort: a refusal is logged.
    void pin();
    // Back to the processors the thread had before pin(); the priority
    // stays. Only from the thread that pinned.
    void release();
    bool isPinned() const { return pinned; }

private:
    cpu_set_t previous{};
    bool pinned = false;
};

// Per-frame counts of the Device's GL calls and the optional call observer.
#include "rend/GLCallCounter.h"

// GLCallKind::State and any other value, KindCount included, map to the state count.
uint64_t& GLCallCounts::operator[](GLCallKind kind)
{
    switch (kind) {
    case GLCallKind::Bind: return binds;
    case GLCallKind::Draw: return draws;
    case GLCallKind::Clear: return clears;
    case GLCallKind::Uniform: return uniforms;
    default: return state;
    }
}

// Every call counts towards both the current frame and the running total. With an observer set,
// the observer receives a copy holding at most the first eight arguments.
void GLCallCounter::record(GLCallKind kind, const char* function, std::initializer_list<double> arguments)
{
    ++current[kind];
    ++sum[kind];
    if (!watcher)
        return;
    GLCall call;
    call.function = function;
    call.kind = kind;
    for (double value : arguments) {
        if (call.argumentCount == GLCall::MAX_ARGUMENTS)
            break;
        call.arguments[call.argumentCount++] = value;
    }
    watcher(call);
}

// Counts are copied before the reset, so previousFrame stays valid until the next endFrame.
void GLCallCounter::endFrame()
{
    previous = current;
    current = GLCallCounts();
}

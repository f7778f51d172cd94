// Where mixed audio goes: a sound device, or a silent clock that consumes it.
#pragma once

#include <memory>

class AudioMixer;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starting a running output, or stopping a stopped one, changes nothing.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual int rate() const = 0;
    // Frames asked of the mixer at a time.
    virtual int bufferFrames() const = 0;
    virtual bool isSilent() const = 0;
};

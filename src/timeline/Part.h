// A part of the timeline: something drawn while the music is between its
// start and end beats.
#pragma once

#include "core/Object.h"
#include "post/BlitEngine.h"

#include <iosfwd>

class Device;

class Part : public Object {
public:
    virtual bool initiate() = 0;
    virtual void terminate() = 0;
    // Settings streams; a part without settings has nothing to read or write.
    virtual bool read(std::istream&) { return true; }
    virtual bool write(std::ostream&) { return true; }
    virtual void update(float time, float frameDuration) = 0;
    virtual void render(Device& device, float time, float frameDuration) = 0;

    // The post-processing chain that finishes the part's frames; set by the
    // concrete part.
    Ref<BlitEngine> postChain;
};

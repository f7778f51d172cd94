// The ordered list of parts and the beat ranges in which they are drawn.
#pragma once

#include "core/Object.h"
#include "timeline/Part.h"

#include <string>
#include <vector>

struct TimelineEntry {
    Ref<Part> part;
    float start; // first beat at which the part is active
    float end;   // first beat at which it no longer is
    std::string name;
};

class Timeline {
public:
    void addPart(Part* part, float start, float end, const std::string& name);
    // Initiates every part in order; the first failure is logged and stops.
    bool initiateParts();
    // Updates and renders, in insertion order, every part active at the beat;
    // true when at least one was. A negative beat draws nothing.
    bool renderParts(Device& device, float beat, float frameDuration);
    void terminateParts();

    const std::vector<TimelineEntry>& entries() const { return list; }
    // The beat at which the last part ends; 0 for an empty timeline.
    float lastEndBeat() const;

private:
    std::vector<TimelineEntry> list;
};

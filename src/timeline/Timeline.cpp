// Timeline of parts driven by music time.
#include "timeline/Timeline.h"

#include "core/Log.h"

#include <algorithm>

void Timeline::addPart(Part* part, float start, float end, const std::string& name)
{
    // The entry takes the raw pointer into a Ref; entries keep insertion order, and overlapping
    // beat ranges are kept as given.
    list.push_back({Ref<Part>(part), start, end, name});
}

bool Timeline::initiateParts()
{
    for (TimelineEntry& entry : list) {
        // Parts before the failing one stay initiated; those after it are never initiated.
        if (!entry.part->initiate()) {
            Log::instance().printf("Unable to initiate %s", entry.name.c_str());
            return false;
        }
    }
    return true;
}

bool Timeline::renderParts(Device& device, float beat, float frameDuration)
{
    // Before the output latency has passed the beat is negative: the demo
    // goes on without drawing.
    if (beat < 0.0f)
        return true;
    bool active = false;
    for (TimelineEntry& entry : list) {
        // Half-open range: a part from 8 to 16 draws at beat 8 but not at 16, so a next part
        // starting at 16 takes over with no frame of both.
        if (entry.start <= beat && beat < entry.end) {
            entry.part->update(beat, frameDuration);
            entry.part->render(device, beat, frameDuration);
            active = true;
        }
    }
    // False once the beat lies in no range, such as past lastEndBeat.
    return active;
}

void Timeline::terminateParts()
{
    for (TimelineEntry& entry : list) {
        entry.part->terminate();
        // Each part is terminated, then its Ref dropped, in insertion order.
        entry.part.reset();
    }
    list.clear();
}

float Timeline::lastEndBeat() const
{
    // Starting at 0, ends below zero still give 0.
    float last = 0.0f;
    for (const TimelineEntry& entry : list)
        last = std::max(last, entry.end);
    return last;
}

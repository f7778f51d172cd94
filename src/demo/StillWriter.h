// Writes the frames at chosen beats as PNG pictures into a folder, and at the
// end a contact sheet of them all ("contact-sheet.png").
#pragma once

#include "demo/ContactSheet.h"
#include "demo/FrameClock.h"

#include <cstdint>
#include <string>
#include <vector>

class StillWriter {
public:
    struct Still {
        float beat;
        uint64_t frame;
        std::string path;
    };

    // Creates the folder and works out which frame shows each beat. False,
    // with the reason in error(), when the folder cannot be made or written.
    bool open(const std::string& folder, const std::vector<float>& beats, const FrameClock& clock);
    // The beats of the stills: every so many beats from the clock's start.
    static std::vector<float> everyBeats(const FrameClock& clock, float every);

    bool wants(uint64_t frame) const;
    // Writes the stills of this frame (RGBA, top row first).
    bool write(uint64_t frame, const std::vector<uint8_t>& rgba, int width, int height);
    // Writes the contact sheet of what was written.
    bool finish();

    const std::vector<Still>& stills() const { return list; }
    const std::string& folder() const { return folderPath; }
    std::string contactSheetPath() const { return folderPath + "/contact-sheet.png"; }
    int written() const { return writtenCount; }
    const std::string& error() const { return reason; }

    // "beat-016.png", "beat-040.50.png".
    static std::string fileNameOf(float beat);

private:
    bool fail(const std::string& why);

    std::string folderPath;
    std::vector<Still> list;
    ContactSheet sheet;
    int writtenCount = 0;
    std::string reason;
};

// PNG stills of an offline run and their contact sheet.
#include "demo/StillWriter.h"

#include "core/Log.h"
#include "rend/ImageEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

// Whole beats get a zero-padded three-digit number and other beats six characters with two
// decimals, so 16 gives "beat-016.png" and 40.5 gives "beat-040.50.png".
std::string StillWriter::fileNameOf(float beat)
{
    char name[64];
    if (beat == std::floor(beat))
        std::snprintf(name, sizeof name, "beat-%03d.png", int(beat));
    else
        std::snprintf(name, sizeof name, "beat-%06.2f.png", double(beat));
    return name;
}

// Each beat is computed as start + i × every rather than by adding every to the previous beat, so
// rounding does not build up. With start 0, end 10 and every 4 the list is 0, 4, 8.
std::vector<float> StillWriter::everyBeats(const FrameClock& clock, float every)
{
    std::vector<float> beats;
    for (int i = 0;; ++i) {
        const float beat = clock.startBeat() + float(i) * every;
        // The comparison is negated so the loop also stops when a beat is NaN.
        if (!(beat < clock.endBeat()))
            break;
        beats.push_back(beat);
    }
    return beats;
}

// Only the first failure is kept and logged; later failures still return false but leave error()
// at the first reason.
bool StillWriter::fail(const std::string& why)
{
    if (reason.empty()) {
        reason = why;
        Log::instance().write(why);
    }
    return false;
}

bool StillWriter::open(const std::string& folder, const std::vector<float>& beats, const FrameClock& clock)
{
    folderPath = folder;
    std::error_code error;
    // create_directories also succeeds when the folder already exists, so only a real failure
    // fills error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail("Cannot make the folder for stills " + folder + ": " + error.message());
    // A folder that exists may still refuse files.
    const std::string probe = folder + "/.nocturne-write-test";
    {
        // The stream is scoped so the probe file is closed before it is removed below.
        std::ofstream stream(probe);
        if (!stream)
            return fail("Cannot write stills into " + folder + ": the folder refuses files");
    }
    std::filesystem::remove(probe, error);

    // std::unique removes only adjacent equal values, which is why the list is sorted first; each
    // beat then has one entry.
    std::vector<float> sorted = beats;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (float beat : sorted) {
        // A negative frame from the clock is clamped to frame 0. Two different beats may still
        // land on the same frame.
        const int64_t frame = std::max<int64_t>(0, clock.frameOfBeat(beat));
        list.push_back({beat, uint64_t(frame), folder + "/" + fileNameOf(beat)});
    }
    return true;
}

bool StillWriter::wants(uint64_t frame) const
{
    for (const Still& still : list)
        if (still.frame == frame)
            return true;
    return false;
}

// Every still whose frame matches is written, so two beats on one frame give two files from the
// same pixels. Once any still fails, good stays false, but the rest are still tried.
bool StillWriter::write(uint64_t frame, const std::vector<uint8_t>& rgba, int width, int height)
{
    bool good = true;
    for (const Still& still : list) {
        if (still.frame != frame)
            continue;
        ImageEncoder::PNGDescription description;
        description.width = width;
        description.height = height;
        description.colorType = ImageEncoder::PNG_RGB;
        // The alpha byte is dropped: each 4-byte RGBA pixel becomes 3 bytes of RGB, so a 2×2 frame
        // of 16 bytes becomes 12.
        description.rows.resize(size_t(width) * size_t(height) * 3);
        for (size_t i = 0, pixels = size_t(width) * size_t(height); i < pixels; ++i)
            std::copy_n(&rgba[i * 4], 3, &description.rows[i * 3]);
        const std::string file = ImageEncoder::encodePNG(description);
        std::ofstream stream(still.path, std::ios::binary);
        stream.write(file.data(), std::streamsize(file.size()));
        // An empty encoding also counts as a failure.
        if (file.empty() || !stream.good()) {
            good = fail("Cannot write the still " + still.path);
            continue;
        }
        char label[32];
        if (still.beat == std::floor(still.beat))
            std::snprintf(label, sizeof label, "beat %d", int(still.beat));
        else
            std::snprintf(label, sizeof label, "beat %.2f", double(still.beat));
        // Only stills that were written go onto the contact sheet and into written().
        sheet.add(rgba, width, height, label);
        ++writtenCount;
    }
    return good;
}

bool StillWriter::finish()
{
    // When no still was written, no contact sheet is made and finish still succeeds.
    if (sheet.count() == 0)
        return true;
    if (!sheet.save(contactSheetPath()))
        return fail("Cannot write the contact sheet " + contactSheetPath());
    return true;
}

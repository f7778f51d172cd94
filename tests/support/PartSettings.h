// The main part's settings stream read as the part reads it, for tests of the
// demo's content: the post chain's chunks by their fixed sizes, then the
// envelopes through Envelope::read, the twister bands, the piano notes and
// the note length.
#pragma once

#include "core/GzipStream.h"
#include "scene/Envelope.h"

#include <cstdint>
#include <cstring>
#include <string>

struct PartSettings {
    // The chunk tags in stream order and where each chunk starts.
    static constexpr const char* TAGS[7] = {"BLIT", "BLUR", "GLOW", "LSTK", "SSAO", "MOTB", "RADB"};
    static constexpr size_t OFFSETS[7] = {0, 95, 99, 119, 187, 223, 227};
    static constexpr size_t CHUNK_BYTES = 263;
    static constexpr const char* ENVELOPES[7] = {"cameraEnvelope",  "timeOffsetEnvelope", "timeScaleEnvelope",
                                                 "gammaEnvelope",   "giScaleEnvelope",    "fovEnvelope",
                                                 "streakFadeEnvelope"};

    Ref<Envelope> envelopes[7];
    float twisterPosition[4][3] = {};
    float twisterParams[4][4] = {};
    Ref<Envelope> notes;
    float noteDuration = 0.0f;
    std::string chunkBytes;

    const Envelope& camera() const { return *envelopes[0]; }
    const Envelope& timeOffset() const { return *envelopes[1]; }
    const Envelope& timeScale() const { return *envelopes[2]; }
    const Envelope& fov() const { return *envelopes[5]; }

    // The scene's animation time and the field of view at a beat, as the part works them out.
    float animationTime(float beat) const { return timeScale().evaluate(beat) * (timeOffset().evaluate(beat) + beat); }
    float fieldOfView(float beat) const
    {
        float s = (beat - 32.0f) / 32.0f;
        s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        return fov().evaluate(beat) + 10.0f + 35.0f * s * s * (3.0f - 2.0f * s);
    }

    // Empty when the stream reads whole; otherwise what failed.
    std::string read(const std::string& path)
    {
        gzifstream stream(path.c_str());
        if (!stream.is_open())
            return "cannot open " + path;
        chunkBytes.assign(CHUNK_BYTES, '\0');
        if (!stream.read(chunkBytes.data(), static_cast<std::streamsize>(CHUNK_BYTES)))
            return "the chunks are cut short";
        for (int i = 0; i < 7; ++i)
            if (chunkBytes.compare(OFFSETS[i], 4, TAGS[i]) != 0)
                return std::string("no chunk ") + TAGS[i] + " at byte " + std::to_string(OFFSETS[i]);
        for (Ref<Envelope>& envelope : envelopes) {
            envelope = new Envelope();
            if (!envelope->read(stream))
                return "an envelope does not read";
        }
        for (int k = 0; k < 4; ++k)
            if (!floats(stream, twisterPosition[k], 3) || !floats(stream, twisterParams[k], 4))
                return "the twister bands are cut short";
        notes = new Envelope();
        if (!notes->read(stream))
            return "the note envelope does not read";
        if (!floats(stream, &noteDuration, 1))
            return "no note duration";
        char extra;
        if (stream.read(&extra, 1))
            return "bytes after the note duration";
        return {};
    }

private:
    static bool floats(std::istream& stream, float* out, int count)
    {
        for (int i = 0; i < count; ++i) {
            unsigned char b[4];
            if (!stream.read(reinterpret_cast<char*>(b), 4))
                return false;
            const uint32_t bits = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
            std::memcpy(&out[i], &bits, 4);
        }
        return true;
    }
};

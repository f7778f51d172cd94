// The main part's settings stream as readable text and back: the post chain's
// "BLIT" chunk and its engine chunks, the seven envelopes that animate the
// part, the four twister bands, the piano-note envelope and the note length.
// One table of fields drives both directions, so that decompiling a stream
// gives text that compiles to the same stream.
#pragma once

#include "scene/Envelope.h"
#include "../score/Score.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace settings {

// FLOAT and INT32 take four stream bytes per value and SWITCH one byte. The type also decides how
// compileChunk parses a value and how text() writes it.
enum FieldType { FLOAT, SWITCH, INT32 };

// One named line of a chunk: count is how many values follow the name on that line and how many
// times the type's bytes repeat in the stream. text() writes comment beside the line.
struct FieldLayout {
    const char* name;
    FieldType type;
    int count;
    const char* comment;
};

// tag is the four characters both written and expected at the chunk's start. A chunk with no
// fields is only its tag in the stream, and "chunk TAG" then "end" in the text.
struct ChunkLayout {
    const char* tag;
    const char* comment;
    std::vector<FieldLayout> fields;
};

// The chunks in stream order: the composite, then its engines.
inline const std::vector<ChunkLayout>& chunkLayouts()
{
    // Built once, on the first call. Compiler, read() and text() all walk it in the same order, so
    // changing a field's place, type or count changes the stream layout and the text together.
    static const std::vector<ChunkLayout> CHUNKS = {
        {"BLIT",
         "the final composite",
         {
             {"lutFade", FLOAT, 1, "share of the colour grading in the picture: 0 none, 1 all"},
             {"distortParams", FLOAT, 4, "screen distortion: x, y, z (0: none); w stored only"},
             {"dofParams", FLOAT, 4, "focus distance, sharp half-depth, full-blur distance; w = z - y"},
             {"gammaParams", FLOAT, 2, "x brightness (set by the gamma envelope), y gamma"},
             {"noiseParams", FLOAT, 3, "film noise: x, y drawn every frame (stored only), z amount"},
             {"unusedSwitch0", SWITCH, 1, "stored only"},
             {"glow", SWITCH, 1, "glow; when on, streaks and radial blur never run"},
             {"lightStreaks", SWITCH, 1, "star streaks on bright lights (glow off)"},
             {"unusedSwitch3", SWITCH, 1, "stored only"},
             {"depthOfField", SWITCH, 1, "depth of field in the composite"},
             {"motionBlur", SWITCH, 1, "motion blur in place of the depth-of-field blur"},
             {"radialBlur", SWITCH, 1, "radial blur (glow and streaks off)"},
             {"dofPasses", INT32, 1, "depth-of-field blur passes (the part sets 2)"},
             {"glowPasses", INT32, 1, "glow blur passes"},
             {"streakPasses", INT32, 1, "light-streak passes, rounded up to even"},
             {"unusedPasses3", INT32, 1, "stored only"},
             {"unusedPasses4", INT32, 1, "stored only"},
             {"unusedPasses5", INT32, 1, "stored only"},
             {"radialPasses", INT32, 1, "radial blur passes"},
         }},
        {"BLUR", "the depth-of-field blur: nothing to set", {}},
        {"GLOW", "the glow", {{"color", FLOAT, 4, "first-pass colour (later passes: 0 0 0 1)"}}},
        {"LSTK",
         "the light streaks",
         {
             {"color", FLOAT, 4, "first-pass colour (set by the streak fade)"},
             {"direction1", FLOAT, 2, "step of the first streak, in texels"},
             {"direction2", FLOAT, 2, "step of the second streak, in texels"},
             {"weights1", FLOAT, 4, "tap weights of the first streak"},
             {"weights2", FLOAT, 4, "tap weights of the second streak"},
         }},
        {"SSAO",
         "ambient occlusion and colour bleed",
         {
             {"near", FLOAT, 1, "the camera's near plane (refreshed every frame)"},
             {"far", FLOAT, 1, "the camera's far plane (refreshed every frame)"},
             {"radius", FLOAT, 1, "sampling radius"},
             {"attBias", FLOAT, 1, "occlusion attenuation: bias"},
             {"attScale", FLOAT, 1, "occlusion attenuation: scale"},
             {"attPower", FLOAT, 1, "occlusion attenuation: power"},
             {"giScale", FLOAT, 1, "colour bleed (the gi envelope sets it every frame)"},
             {"depthScale", FLOAT, 1, "depth scale"},
         }},
        {"MOTB", "the motion blur: nothing to set", {}},
        {"RADB",
         "the radial blur",
         {
             {"color", FLOAT, 4, "first-pass colour (later passes: 0 0 0 1)"},
             {"origin", FLOAT, 2, "centre of the blur on the screen, 0 to 1"},
             {"paramsX", FLOAT, 1, "first blur parameter"},
             {"paramsY", FLOAT, 1, "second blur parameter"},
         }},
    };
    return CHUNKS;
}

// name is the word after "envelope" in the text; comment is written beside that line.
struct EnvelopeLayout {
    const char* name;
    const char* comment;
};

// The seven envelopes after the chunks, in stream order.
inline const std::vector<EnvelopeLayout>& envelopeLayouts()
{
    // An envelope's position in this table is also its index into Stream::envelopes, which has
    // room for seven.
    static const std::vector<EnvelopeLayout> ENVELOPES = {
        {"cameraEnvelope", "the current camera: its number in the scene"},
        {"timeOffsetEnvelope", "added to the beat for the scene's animation"},
        {"timeScaleEnvelope", "scales the scene's animation time"},
        {"gammaEnvelope", "the composite's brightness (gammaParams x)"},
        {"giScaleEnvelope", "the colour bleed of the ambient occlusion"},
        {"fovEnvelope", "degrees added to the field of view"},
        {"streakFadeEnvelope", "light streaks: 0 full, towards 1 faded (< 1)"},
    };
    return ENVELOPES;
}

// Each band is seven floats in the stream: three of position, then four of params.
constexpr int TWISTERS = 4;
constexpr const char* NOTE_ENVELOPE = "noteEnvelope";
constexpr const char* NOTE_DURATION = "noteDuration";

inline const char* header()
{
    return "# Settings of the main part in the order of its stream (data/spireholm.dat):\n"
           "# the post chain's chunks, the envelopes that animate the part, the twister\n"
           "# bands and the piano notes. \"settings compile\" writes the stream from this\n"
           "# text and \"settings decompile\" writes this text from the stream; times are\n"
           "# beats.\n"
           "#\n"
           "# An envelope holds keys \"key BEAT VALUE SHAPE [tcb T C B] [params A B C D]\";\n"
           "# a span takes the shape of the key that ends it: tcb, hermite, bezier1d,\n"
           "# linear, stepped, bezier2d or hermite2. Before the first key and after the\n"
           "# last it behaves as reset, constant, repeat, oscillate, offsetRepeat or\n"
           "# linear. The note envelope is taken from the music's score.\n"
           "#\n"
           "# The field of view opens from 10 to 45 degrees over beats 32 to 64; the\n"
           "# fov envelope adds to it. The twister's time runs at a quarter of the beat.\n";
}

namespace detail {

// A shape or behaviour code is its index here: nameOr writes shape 3 as "linear", and codeOf reads
// "linear" back as 3.
const char* const SHAPES[] = {"tcb", "hermite", "bezier1d", "linear", "stepped", "bezier2d", "hermite2"};
const char* const BEHAVIOURS[] = {"reset", "constant", "repeat", "oscillate", "offsetRepeat", "linear"};
constexpr size_t COMMENT_COLUMN = 36;

// Values are stored and compared by their bit pattern, so -0.0 and each NaN stay distinct from 0
// and from each other.
inline uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The shortest text that reads back to the same float, bit for bit: NaNs
// carry their bits.
inline std::string formatFloat(float value)
{
    // A NaN is written as its bits in eight hex digits after "nan:0x", 14 characters in all, which
    // fits the buffer with its terminator.
    if (std::isnan(value)) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "nan:0x%08X", floatBits(value));
        return buffer;
    }
    // std::to_chars with no format gives the shortest digits that read back to the same float, so
    // 0.1f becomes "0.1".
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline bool parseFloat(const std::string& text, float& value)
{
    // Only the form formatFloat writes is taken: from_chars in base 16 reads no "0x" prefix and no
    // sign.
    if (text.rfind("nan:0x", 0) == 0) {
        uint32_t bits = 0;
        const char* begin = text.c_str() + 6;
        const char* end = text.c_str() + text.size();
        const auto result = std::from_chars(begin, end, bits, 16);
        // The length limit refuses padded forms such as nine digits with a leading zero, which
        // from_chars alone would accept, so each NaN has one spelling.
        if (result.ec != std::errc() || result.ptr != end || text.size() > 14)
            return false;
        std::memcpy(&value, &bits, 4);
        // Bits that do not form a NaN are refused, so "nan:0x00000000", which is zero, fails; zero
        // must be written as "0".
        return std::isnan(value);
    }
    if (text == "nan" || text == "-nan")
        return false; // a NaN is written with its bits
    // from_chars must use every character, so "1.5x" and "" fail. It takes no leading '+', so "+1"
    // fails too. "inf" reads as infinity, the text to_chars writes for it.
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

inline bool parseInt(const std::string& text, int32_t& value)
{
    // Decimal only, the whole text, and within int32_t: "-1" passes, while "2147483648" fails as
    // out of range.
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

inline std::string nameOr(const char* const* names, size_t count, int32_t code)
{
    // Codes with no name, negative or past count, are written as plain numbers; a shape of 9
    // becomes "9", which codeOf reads back.
    return code >= 0 && static_cast<size_t>(code) < count ? names[code] : std::to_string(code);
}

inline bool codeOf(const char* const* names, size_t count, const std::string& text, int32_t& code)
{
    // Names are tried first, then a number, so both "linear" and "3" give shape 3.
    for (size_t i = 0; i < count; ++i)
        if (text == names[i]) {
            code = static_cast<int32_t>(i);
            return true;
        }
    return parseInt(text, code);
}

inline std::string line(const std::string& body, const std::string& comment)
{
    if (comment.empty())
        return body + "\n";
    std::string padded = body;
    // Example: "  lutFade 1", 11 characters, is padded to column 36 before "# "; a body of 40
    // characters gets a single space instead.
    padded.resize(std::max(body.size() + 1, COMMENT_COLUMN), ' ');
    return padded + "# " + comment + "\n";
}

inline void putInt(std::string& out, uint32_t value)
{
    // Little-endian: 0x01020304 is written as bytes 04 03 02 01, the order ByteReader::u32 reads
    // back.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Counts in offset the bytes read through it, so errors can name a byte position. Reads taken
// straight from stream bypass the count and must add to offset themselves.
class ByteReader {
public:
    explicit ByteReader(std::istream& in) : stream(in) {}

    bool bytes(char* out, size_t count)
    {
        // A short read fails and leaves offset unchanged.
        if (!stream.read(out, static_cast<std::streamsize>(count)))
            return false;
        offset += count;
        return true;
    }
    bool u32(uint32_t& value)
    {
        unsigned char b[4];
        if (!bytes(reinterpret_cast<char*>(b), 4))
            return false;
        // Little-endian, the reverse of putInt.
        value = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    std::istream& stream;
    size_t offset = 0;
};

// Text lines with comments gone and words split, remembering line numbers.
struct Line {
    // Counts from 1, with blank and comment-only lines included, so an error names the line as it
    // appears in the file.
    int number;
    std::vector<std::string> words;
};

inline std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream stream(text);
    std::string raw;
    for (int number = 1; std::getline(stream, raw); ++number) {
        // Everything from the first '#' on is dropped, so no word can contain '#'.
        const size_t hash = raw.find('#');
        if (hash != std::string::npos)
            raw.resize(hash);
        std::istringstream words(raw);
        Line line{number, {}};
        for (std::string word; words >> word;)
            line.words.push_back(word);
        // Lines with no words are skipped, so every Line kept has words[0].
        if (!line.words.empty())
            lines.push_back(line);
    }
    return lines;
}

// The note envelope a score's melody gives: a stepped key per note, at its
// beat, whose value is its step on the piano ring.
inline Ref<Envelope> noteEnvelopeFromScore(const score::Score& piece)
{
    // One key per melody note, in melody order, each STEPPED. The key's other fields keep what
    // EnvelopeKey sets by default.
    Ref<Envelope> envelope(new Envelope());
    for (const score::Note& note : piece.melody()) {
        EnvelopeKey key;
        key.value = static_cast<float>(note.step);
        key.time = static_cast<float>(note.beat);
        key.shape = EnvelopeKey::STEPPED;
        envelope->addKey(key);
    }
    return envelope;
}

inline bool sameEnvelope(const Envelope& a, const Envelope& b)
{
    // Compares the bytes each envelope writes, so two envelopes match only when compiling either
    // would give the same stream.
    std::ostringstream first, second;
    a.write(first);
    b.write(second);
    return first.str() == second.str();
}

inline std::string envelopeText(const Envelope& envelope, const std::string& name, const std::string& comment)
{
    std::string text = line("envelope " + name, comment);
    // Behaviour and tag lines come before the keys, the order compileEnvelope reads them in.
    text += "  behaviour " + nameOr(BEHAVIOURS, 6, envelope.preBehaviour) + " "
            + nameOr(BEHAVIOURS, 6, envelope.postBehaviour) + "\n";
    text += "  tag " + std::to_string(envelope.tag) + "\n";
    for (const EnvelopeKey* key = envelope.firstKey(); key; key = key->next) {
        text += "  key " + formatFloat(key->time) + " " + formatFloat(key->value) + " " + nameOr(SHAPES, 7, key->shape);
        // A tcb or params group is left out only when all its values have zero bits, so -0.0 or a
        // NaN still gets written.
        if (floatBits(key->tension) || floatBits(key->continuity) || floatBits(key->bias))
            text += " tcb " + formatFloat(key->tension) + " " + formatFloat(key->continuity) + " "
                    + formatFloat(key->bias);
        if (floatBits(key->param[0]) || floatBits(key->param[1]) || floatBits(key->param[2]) || floatBits(key->param[3]))
            text += " params " + formatFloat(key->param[0]) + " " + formatFloat(key->param[1]) + " "
                    + formatFloat(key->param[2]) + " " + formatFloat(key->param[3]);
        text += "\n";
    }
    return text + "end\n";
}

// Walks the split lines with one cursor, position, in the stream's exact order, appending bytes to
// out as it goes. The first line that does not fit stops the run with an error naming it.
class Compiler {
public:
    Compiler(const std::string& text, const std::filesystem::path& folder) : lines(splitLines(text)), base(folder) {}

    bool run(std::string& out, std::string& error)
    {
        for (const ChunkLayout& chunk : chunkLayouts())
            if (!compileChunk(chunk, out, error))
                return false;
        for (const EnvelopeLayout& layout : envelopeLayouts())
            if (!compileEnvelope(layout.name, false, out, error))
                return false;
        for (int k = 0; k < TWISTERS; ++k)
            if (!compileTwister(k, out, error))
                return false;
        if (!compileEnvelope(NOTE_ENVELOPE, true, out, error))
            return false;
        // The note duration must be the last line of the text; any line after it is an error.
        const Line* duration = next(error, std::string("\"") + NOTE_DURATION + " VALUE\"");
        float value = 0.0f;
        if (!duration || duration->words[0] != NOTE_DURATION || duration->words.size() != 2
            || !parseFloat(duration->words[1], value))
            return fail(error, duration, std::string("expected \"") + NOTE_DURATION + " VALUE\"");
        putInt(out, floatBits(value));
        if (position < lines.size())
            return fail(error, &lines[position], "nothing may follow " + std::string(NOTE_DURATION));
        return true;
    }

private:
    const Line* next(std::string& error, const std::string& expected)
    {
        // At the end of the text, error says what was expected. Callers then pass the null line on
        // to fail, which keeps that message.
        if (position >= lines.size()) {
            error = "the text ends where " + expected + " should follow";
            return nullptr;
        }
        return &lines[position++];
    }

    static bool fail(std::string& error, const Line* at, const std::string& message)
    {
        // With a null line only false is returned, leaving the message next already set.
        if (at)
            error = "line " + std::to_string(at->number) + ": " + message;
        return false;
    }

    bool expectWords(const Line* at, std::string& error, const std::vector<std::string>& words)
    {
        std::string expected;
        for (const std::string& word : words)
            expected += (expected.empty() ? "" : " ") + word;
        // Words must match exactly, so a line with extra words, such as "end now", fails.
        if (!at || at->words != words)
            return fail(error, at, "expected \"" + expected + "\"");
        return true;
    }

    bool compileChunk(const ChunkLayout& chunk, std::string& out, std::string& error)
    {
        if (!expectWords(next(error, std::string("chunk ") + chunk.tag), error, {"chunk", chunk.tag}))
            return false;
        // Each tag in the table has four characters, so exactly four bytes are appended.
        out.append(chunk.tag, 4);
        for (const FieldLayout& field : chunk.fields) {
            const Line* at = next(error, field.name);
            if (!at)
                return false;
            // Example: "distortParams" needs exactly five words, the name and four values;
            // words[0] always exists because splitLines drops empty lines.
            if (at->words[0] != field.name || at->words.size() != static_cast<size_t>(field.count) + 1)
                return fail(error, at,
                            "expected \"" + std::string(field.name) + "\" with " + std::to_string(field.count)
                                + (field.count == 1 ? " value" : " values"));
            for (int i = 0; i < field.count; ++i) {
                const std::string& word = at->words[static_cast<size_t>(i) + 1];
                if (field.type == FLOAT) {
                    float value = 0.0f;
                    if (!parseFloat(word, value))
                        return fail(error, at, "\"" + word + "\" is not a number");
                    putInt(out, floatBits(value));
                } else if (field.type == SWITCH) {
                    // "on" gives 1 and "off" 0. Any other word must be a whole number from 0 to
                    // 255, because text() writes stored bytes other than 0 and 1 as numbers; "2"
                    // stores byte 2.
                    int32_t value = word == "on" ? 1 : 0;
                    if (word != "on" && word != "off" && (!parseInt(word, value) || value < 0 || value > 255))
                        return fail(error, at, std::string(field.name) + " is on or off");
                    out.push_back(static_cast<char>(value));
                } else {
                    int32_t value = 0;
                    if (!parseInt(word, value))
                        return fail(error, at, "\"" + word + "\" is not a whole number");
                    // Negative numbers go in as two's complement: -1 becomes bytes FF FF FF FF.
                    putInt(out, static_cast<uint32_t>(value));
                }
            }
        }
        return expectWords(next(error, "end"), error, {"end"});
    }

    bool compileEnvelope(const std::string& name, bool fromScoreAllowed, std::string& out, std::string& error)
    {
        const Line* at = next(error, "envelope " + name);
        if (!at)
            return false;
        // The five-word "from score FILE" form is accepted only where fromScoreAllowed is set, as
        // run() does for the note envelope. It has no behaviour, tag, key or end lines. FILE is
        // joined to base, so it is found relative to the text's folder.
        if (fromScoreAllowed && at->words.size() == 5 && at->words[0] == "envelope" && at->words[1] == name
            && at->words[2] == "from" && at->words[3] == "score") {
            score::Score piece;
            std::string scoreError;
            if (!score::readFile((base / at->words[4]).string(), piece, scoreError))
                return fail(error, at, scoreError);
            std::ostringstream bytes;
            noteEnvelopeFromScore(piece)->write(bytes);
            out += bytes.str();
            return true;
        }
        if (!expectWords(at, error, {"envelope", name}))
            return false;
        Ref<Envelope> envelope(new Envelope());
        const Line* behaviour = next(error, "behaviour");
        // Example: "behaviour constant repeat" sets pre 1 and post 2; raw numbers are also taken,
        // matching what nameOr writes.
        if (!behaviour || behaviour->words.size() != 3 || behaviour->words[0] != "behaviour"
            || !codeOf(BEHAVIOURS, 6, behaviour->words[1], envelope->preBehaviour)
            || !codeOf(BEHAVIOURS, 6, behaviour->words[2], envelope->postBehaviour))
            return fail(error, behaviour, "expected \"behaviour BEFORE AFTER\"");
        const Line* tag = next(error, "tag");
        if (!tag || tag->words.size() != 2 || tag->words[0] != "tag" || !parseInt(tag->words[1], envelope->tag))
            return fail(error, tag, "expected \"tag NUMBER\"");
        // Keys are read until a line that is only "end", and passed to addKey in text order.
        for (;;) {
            const Line* keyLine = next(error, "a key or end");
            if (!keyLine)
                return false;
            if (keyLine->words == std::vector<std::string>{"end"})
                break;
            EnvelopeKey key;
            if (!parseKey(keyLine->words, key))
                return fail(error, keyLine, "expected \"key BEAT VALUE SHAPE [tcb T C B] [params A B C D]\" or end");
            envelope->addKey(key);
        }
        // An envelope with no keys is refused here, as read() refuses one in a stream.
        if (envelope->keyCount() == 0)
            return fail(error, at, "envelope " + name + " needs at least one key");
        std::ostringstream bytes;
        envelope->write(bytes);
        out += bytes.str();
        return true;
    }

    static bool parseKey(const std::vector<std::string>& words, EnvelopeKey& key)
    {
        // Example: "key 4 1 linear params 0 0 0 1" gives shape 3, and at starts at 4. The params
        // group moves at to 9, the word count, so the key is accepted. tcb must come before
        // params; in the other order words are left over and parsing fails.
        if (words.size() < 4 || words[0] != "key" || !parseFloat(words[1], key.time) || !parseFloat(words[2], key.value)
            || !codeOf(SHAPES, 7, words[3], key.shape))
            return false;
        size_t at = 4;
        if (at < words.size() && words[at] == "tcb") {
            if (at + 4 > words.size() || !parseFloat(words[at + 1], key.tension)
                || !parseFloat(words[at + 2], key.continuity) || !parseFloat(words[at + 3], key.bias))
                return false;
            at += 4;
        }
        if (at < words.size() && words[at] == "params") {
            if (at + 5 > words.size())
                return false;
            for (int i = 0; i < 4; ++i)
                if (!parseFloat(words[at + 1 + static_cast<size_t>(i)], key.param[i]))
                    return false;
            at += 5;
        }
        return at == words.size();
    }

    bool compileTwister(int index, std::string& out, std::string& error)
    {
        if (!expectWords(next(error, "twister"), error, {"twister", std::to_string(index)}))
            return false;
        // Each band is a "position" line of three floats, then a "params" line of four. Since
        // "twister K" must match the index, the bands must appear as 0 to 3 in order.
        for (const auto& [name, count] : {std::pair<const char*, size_t>{"position", 3}, {"params", 4}}) {
            const Line* at = next(error, name);
            if (!at || at->words[0] != name || at->words.size() != count + 1)
                return fail(error, at, "expected \"" + std::string(name) + "\" with " + std::to_string(count) + " values");
            for (size_t i = 1; i <= count; ++i) {
                float value = 0.0f;
                if (!parseFloat(at->words[i], value))
                    return fail(error, at, "\"" + at->words[i] + "\" is not a number");
                putInt(out, floatBits(value));
            }
        }
        return expectWords(next(error, "end"), error, {"end"});
    }

    std::vector<Line> lines;
    // Index of the next line next() returns; each successful call moves it on by one.
    size_t position = 0;
    std::filesystem::path base;
};

} // namespace detail

// Compiles settings text into stream bytes; a score named by the note
// envelope is found relative to folder. On failure error names the line.
inline bool compile(const std::string& text, const std::filesystem::path& folder, std::string& bytes, std::string& error)
{
    // bytes holds only this run's output; after a failure it may hold a partial stream.
    bytes.clear();
    return detail::Compiler(text, folder).run(bytes, error);
}

// A settings stream as read: every chunk field as its four (or, for a
// switch, one) stored bytes, the envelopes and the part's own values.
struct Stream {
    // A switch's single byte is widened to a uint32_t, so every field value has one slot here.
    std::vector<std::vector<uint32_t>> chunks; // per chunk, per value, in field order
    Ref<Envelope> envelopes[7];
    float twisterPosition[TWISTERS][3] = {};
    float twisterParams[TWISTERS][4] = {};
    Ref<Envelope> notes;
    float noteDuration = 0.0f;

    // Any name not among the seven returns the note envelope.
    const Envelope& envelope(const std::string& name) const
    {
        for (size_t i = 0; i < envelopeLayouts().size(); ++i)
            if (name == envelopeLayouts()[i].name)
                return *envelopes[i];
        return *notes;
    }
};

// Reads a whole stream; on failure error says what was found where. Bytes
// after the note duration are an error too: the stream would not be the one
// the text describes.
inline bool read(std::istream& stream, Stream& out, std::string& error)
{
    using namespace detail;
    ByteReader in(stream);
    out.chunks.clear();
    for (const ChunkLayout& chunk : chunkLayouts()) {
        char tag[4];
        // The offset is taken before reading, so the error names the byte where the tag should
        // begin.
        const size_t at = in.offset;
        if (!in.bytes(tag, 4) || std::memcmp(tag, chunk.tag, 4) != 0) {
            error = "byte " + std::to_string(at) + ": expected the chunk " + chunk.tag;
            return false;
        }
        std::vector<uint32_t> values;
        for (const FieldLayout& field : chunk.fields)
            for (int i = 0; i < field.count; ++i) {
                uint32_t value = 0;
                char byte = 0;
                if (field.type == SWITCH ? !in.bytes(&byte, 1) : !in.u32(value)) {
                    error = "the stream ends inside chunk " + std::string(chunk.tag) + " at " + field.name;
                    return false;
                }
                // The byte goes through uint8_t so values above 127 become 128 to 255 rather than
                // being sign-extended.
                values.push_back(field.type == SWITCH ? static_cast<uint8_t>(byte) : value);
            }
        out.chunks.push_back(values);
    }
    auto readEnvelope = [&](const std::string& name, Ref<Envelope>& envelope) {
        envelope = new Envelope();
        // Envelope::read takes bytes straight from the stream, not through in.
        if (!envelope->read(stream)) {
            error = "envelope " + name + " after byte " + std::to_string(in.offset)
                    + ": no \"ENVL\" magic, no keys, or the stream ends inside it";
            return false;
        }
        // Adds the envelope's size from its header and key count, so later byte positions in
        // errors stay right.
        in.offset += Envelope::HEADER_BYTES + static_cast<size_t>(envelope->keyCount()) * Envelope::KEY_BYTES;
        return true;
    };
    for (size_t i = 0; i < envelopeLayouts().size(); ++i)
        if (!readEnvelope(envelopeLayouts()[i].name, out.envelopes[i]))
            return false;
    auto readFloat = [&](float& value) {
        uint32_t bits;
        if (!in.u32(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    };
    for (int k = 0; k < TWISTERS; ++k) {
        bool ok = true;
        // The && stops further reads after the first failure.
        for (float& value : out.twisterPosition[k])
            ok = ok && readFloat(value);
        for (float& value : out.twisterParams[k])
            ok = ok && readFloat(value);
        if (!ok) {
            error = "the stream ends inside twister " + std::to_string(k);
            return false;
        }
    }
    if (!readEnvelope(NOTE_ENVELOPE, out.notes))
        return false;
    if (!readFloat(out.noteDuration)) {
        error = "the stream ends before the note duration";
        return false;
    }
    char extra;
    // Any byte left means the stream is longer than the text could describe. offset here is the
    // position of that first extra byte.
    if (stream.read(&extra, 1)) {
        error = "byte " + std::to_string(in.offset) + ": the stream goes on after the note duration";
        return false;
    }
    return true;
}

// The text of a stream. When the note envelope is the one the given score
// yields, the text names the score (by its file name, beside the text)
// instead of listing the keys.
inline std::string text(const Stream& in, const score::Score* piece = nullptr, const std::string& scoreName = "")
{
    using namespace detail;
    std::string out = header();
    for (size_t c = 0; c < chunkLayouts().size(); ++c) {
        const ChunkLayout& chunk = chunkLayouts()[c];
        out += "\n" + line(std::string("chunk ") + chunk.tag, chunk.comment);
        size_t index = 0;
        for (const FieldLayout& field : chunk.fields) {
            std::string body = std::string("  ") + field.name;
            for (int i = 0; i < field.count; ++i) {
                // index walks the chunk's values in the order read() pushed them, field by field.
                const uint32_t value = in.chunks[c][index++];
                if (field.type == SWITCH) {
                    // 0 and 1 are written as off and on; any other byte is written as its number,
                    // which compileChunk accepts back.
                    body += value == 0 ? " off" : value == 1 ? " on" : " " + std::to_string(value);
                } else if (field.type == INT32) {
                    body += " " + std::to_string(static_cast<int32_t>(value));
                } else {
                    float number;
                    std::memcpy(&number, &value, 4);
                    body += " " + formatFloat(number);
                }
            }
            out += line(body, field.comment);
        }
        out += "end\n";
    }
    for (size_t i = 0; i < envelopeLayouts().size(); ++i)
        out += "\n" + envelopeText(*in.envelopes[i], envelopeLayouts()[i].name, envelopeLayouts()[i].comment);
    // Comments go only on band 0, so the other bands stay bare.
    static const char* const TWISTER_COMMENTS[2] = {"base centre of the band, in the world",
                                                    "height, width, turns, speed (radians per 4 beats)"};
    for (int k = 0; k < TWISTERS; ++k) {
        out += "\n" + line("twister " + std::to_string(k), k == 0 ? "a band of the twister" : "");
        std::string position = "  position", params = "  params";
        for (float value : in.twisterPosition[k])
            position += " " + formatFloat(value);
        for (float value : in.twisterParams[k])
            params += " " + formatFloat(value);
        out += line(position, k == 0 ? TWISTER_COMMENTS[0] : "");
        out += line(params, k == 0 ? TWISTER_COMMENTS[1] : "");
        out += "end\n";
    }
    const char* noteComment = "each melody note: its beat, its ring step";
    // The score line is written only when a score is given and its melody envelope writes the same
    // bytes. scoreName is written as given; the tool passes the file name alone, so compiling
    // finds the score beside the text.
    if (piece && sameEnvelope(*in.notes, *noteEnvelopeFromScore(*piece)))
        out += "\n" + line(std::string("envelope ") + NOTE_ENVELOPE + " from score " + scoreName, noteComment);
    else
        out += "\n" + envelopeText(*in.notes, NOTE_ENVELOPE, noteComment);
    // The duration line is last, where run() requires it.
    out += "\n" + line(std::string(NOTE_DURATION) + " " + formatFloat(in.noteDuration), "beats a key glows after its note");
    return out;
}

// Reads a stream and writes its text (see text()).
inline bool decompile(std::istream& stream, std::string& out, std::string& error, const score::Score* piece = nullptr,
                      const std::string& scoreName = "")
{
    Stream settings;
    if (!read(stream, settings, error))
        return false;
    // out is set only after the whole stream has read without error.
    out = text(settings, piece, scoreName);
    return true;
}

} // namespace settings

// lwsinspect: prints what the engine reads from a LightWave scene file (plain
// or gzip) or from a stream of "ENVL" envelopes, and the envelopes' values at
// given times, as text or JSON.
#include "content/LightwaveSceneLoader.h"
#include "scene/Envelope.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Printed whole on --help to standard output, and after every argument error on standard error;
// the exit statuses it lists are the values main and inspectEnvelopes return.
const char* const USAGE =
    "usage: lwsinspect [options] SCENE          items of a LightWave scene file (plain or gzip)\n"
    "       lwsinspect [options] --envl FILE    envelopes of an ENVL stream\n"
    "\n"
    "options:\n"
    "  --time T, -t T   also print every envelope's value at time T (repeatable)\n"
    "  --rate R         key time scale: file times are multiplied by R / 60\n"
    "                   (default 160, the demo's beats per minute)\n"
    "  --json           JSON instead of text\n"
    "  --help, -h       this text\n"
    "\n"
    "Floats are printed in the shortest form that reads back to the same value.\n"
    "Exit status: 0 when the file was read, 1 when it could not be, 2 for bad arguments.\n";

// std::to_chars with no precision gives the shortest text that parses back to the same float, so
// 0.1f prints as "0.1". NaN and the infinities are caught first, so a NaN prints as plain "nan"
// whatever its sign bit.
std::string number(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // The shortest form of any float fits well inside 32 bytes, so result.ptr always marks the end
    // of the written text.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// JSON has no NaN or infinities: those become strings.
std::string jsonNumber(float value)
{
    // An infinity, for example, is written as the quoted string "inf" rather than a bare word.
    if (!std::isfinite(value))
        return "\"" + number(value) + "\"";
    return number(value);
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    // Reading the bytes as unsigned char keeps bytes above 0x7f positive, so the range test and
    // %04x see 0..255.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Upper-case hexadecimal with no prefix or padding, e.g. 255 gives "FF"; 16 bytes hold the eight
// digits a uint32_t can need.
std::string hexId(uint32_t id)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", id);
    return buffer;
}

const char* kindName(int kind)
{
    // Indexed by the kind code, 0 for camera through 5 for none; any code outside 0..5 prints as
    // "unknown" instead of reading past the table.
    static const char* const NAMES[] = {"camera", "light", "object-layer", "null-object", "bone", "none"};
    return kind >= 0 && kind <= 5 ? NAMES[kind] : "unknown";
}

// One name per channel slot, in the order position x, y, z, heading, pitch, bank, scale x, y, z.
// The array is sized by SceneItem::CHANNEL_COUNT, so this list must keep step with it.
const char* const CHANNEL_NAMES[SceneItem::CHANNEL_COUNT] = {"position.x", "position.y", "position.z",
                                                             "heading",    "pitch",      "bank",
                                                             "scale.x",    "scale.y",    "scale.z"};

// Filled by main. rate defaults to 160 and scales key times as the usage text says; times keeps
// every --time value in the order given; path is the one file argument.
struct Options {
    bool json = false;
    bool envl = false;
    float rate = 160.0f;
    std::vector<float> times;
    std::string path;
};

// Succeeds only when from_chars consumes the whole text, so "1.5x" and "" fail. from_chars also
// takes no leading space or '+', so "+2" is refused.
bool parseFloat(const char* text, float& value)
{
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Envelope keys, behaviours and values at the requested times.
void textEnvelope(std::ostream& out, const std::string& indent, const Envelope& envelope,
                  const std::vector<float>& times, bool withKeys)
{
    // Behaviours and tag are printed as their raw numbers.
    out << indent << "keys " << envelope.keyCount() << ", pre " << envelope.preBehaviour << ", post "
        << envelope.postBehaviour << ", tag " << envelope.tag << "\n";
    // Keys form a linked list, walked from firstKey through next until null.
    if (withKeys)
        for (const EnvelopeKey* key = envelope.firstKey(); key; key = key->next)
            out << indent << "  key value " << number(key->value) << " time " << number(key->time) << " shape "
                << key->shape << " tcb " << number(key->tension) << " " << number(key->continuity) << " "
                << number(key->bias) << " params " << number(key->param[0]) << " " << number(key->param[1]) << " "
                << number(key->param[2]) << " " << number(key->param[3]) << "\n";
    // Values at the requested times go two spaces deeper than the header line.
    for (float time : times)
        out << indent << "  at " << number(time) << ": " << number(envelope.evaluate(time)) << "\n";
}

// Holds the same content as textEnvelope, as one JSON object; callers place it after a key or
// inside an array.
void jsonEnvelope(std::ostream& out, const Envelope& envelope, const std::vector<float>& times, bool withKeys)
{
    out << "{\"keyCount\": " << envelope.keyCount() << ", \"preBehaviour\": " << envelope.preBehaviour
        << ", \"postBehaviour\": " << envelope.postBehaviour << ", \"tag\": " << envelope.tag;
    if (withKeys) {
        out << ", \"keys\": [";
        for (const EnvelopeKey* key = envelope.firstKey(); key; key = key->next) {
            // Comparing with firstKey is what keeps a comma off the front of the first key.
            out << (key == envelope.firstKey() ? "" : ", ") << "{\"value\": " << jsonNumber(key->value)
                << ", \"time\": " << jsonNumber(key->time) << ", \"shape\": " << key->shape
                << ", \"tension\": " << jsonNumber(key->tension) << ", \"continuity\": " << jsonNumber(key->continuity)
                << ", \"bias\": " << jsonNumber(key->bias) << ", \"param\": [" << jsonNumber(key->param[0]) << ", "
                << jsonNumber(key->param[1]) << ", " << jsonNumber(key->param[2]) << ", " << jsonNumber(key->param[3])
                << "]}";
        }
        out << "]";
    }
    // "values" is always written, as an empty array when no --time was given.
    out << ", \"values\": [";
    for (size_t i = 0; i < times.size(); ++i)
        out << (i ? ", " : "") << "{\"time\": " << jsonNumber(times[i])
            << ", \"value\": " << jsonNumber(envelope.evaluate(times[i])) << "}";
    out << "]}";
}

std::string vector3(const Vector3& v, bool json)
{
    if (json)
        return "[" + jsonNumber(v.x) + ", " + jsonNumber(v.y) + ", " + jsonNumber(v.z) + "]";
    return number(v.x) + " " + number(v.y) + " " + number(v.z);
}

// Returns "-" when parentId is -1. Otherwise returns the parent id in hex, then the index of the
// item it resolved to, found by subtracting items.data() from parentItem. When parentItem is null
// it says so.
std::string parentText(const SceneItem& item, const std::vector<SceneItem>& items)
{
    if (item.parentId == -1)
        return "-";
    std::string text = hexId(static_cast<uint32_t>(item.parentId));
    if (item.parentItem)
        text += " (item " + std::to_string(item.parentItem - items.data()) + ")";
    else
        text += " (no such item)";
    return text;
}

// Writes one header line, then a block per item. Envelopes appear only for the slots that hold
// one, and each is followed by its values at the requested times.
void printSceneText(std::ostream& out, const Options& options, const LightwaveSceneLoader& loader)
{
    const auto& items = loader.items();
    out << "scene " << options.path << ": " << items.size() << " items, time rate " << number(options.rate) << "\n";
    for (size_t index = 0; index < items.size(); ++index) {
        const SceneItem& item = items[index];
        out << "\nitem " << index << ": " << kindName(item.kind) << " " << hexId(item.id) << " \"" << item.name
            << "\"\n";
        // A targetId of -1 means no target and prints as "-".
        out << "  parent " << parentText(item, items) << ", layer " << item.layer << ", channels "
            << item.channelCount << ", target " << (item.targetId == -1 ? "-" : hexId(static_cast<uint32_t>(item.targetId)))
            << "\n";
        out << "  pivot " << vector3(item.pivot, false) << "\n";
        out << "  animated:";
        const char* groups[] = {" position", " rotation", " scale"};
        bool any = false;
        // animated[0], [1] and [2] are the position, rotation and scale groups in that order; when
        // none is set the line reads "none".
        for (int group = 0; group < 3; ++group)
            if (item.animated[group]) {
                out << groups[group];
                any = true;
            }
        out << (any ? "\n" : " none\n");
        if (item.kind == SceneItem::LIGHT) {
            out << "  light type " << item.lightType << ", colour " << vector3(item.lightColour, false)
                << ", intensity " << number(item.lightIntensity) << ", range " << number(item.lightRange)
                << ", cone " << number(item.coneAngle) << ", edge " << number(item.edgeAngle) << ", falloff "
                << item.falloffType << ", shadow " << item.shadowType << "\n";
            if (!item.projectorImage.empty())
                out << "  projector image \"" << item.projectorImage << "\"\n";
        }
        if (item.kind == SceneItem::BONE)
            out << "  bone rest position " << vector3(item.boneRestPosition, false) << ", direction "
                << vector3(item.boneRestDirection, false) << ", length " << number(item.boneRestLength)
                << ", strength " << number(item.boneStrength) << ", scale strength "
                << number(item.scaleBoneStrength) << "\n";
        // An envelope counts as "(animated)" once it has at least two keys.
        for (int channel = 0; channel < SceneItem::CHANNEL_COUNT; ++channel)
            if (item.channels[channel]) {
                out << "  channel " << channel << " " << CHANNEL_NAMES[channel]
                    << (item.channels[channel]->keyCount() >= 2 ? " (animated)" : "") << ": ";
                // The summary line is printed without times; the loop below adds the values at a
                // four-space indent instead.
                textEnvelope(out, "", *item.channels[channel], {}, false);
                for (float time : options.times)
                    out << "    at " << number(time) << ": " << number(item.channels[channel]->evaluate(time)) << "\n";
            }
        // A local table binds references to the item's two Ref members, so one loop handles both
        // without copying them.
        const struct {
            const char* name;
            const Ref<Envelope>& envelope;
        } others[] = {{"intensity", item.intensityEnvelope}, {"dissolve", item.dissolve}};
        for (const auto& other : others)
            if (other.envelope) {
                out << "  " << other.name << " envelope: ";
                textEnvelope(out, "", *other.envelope, {}, false);
                for (float time : options.times)
                    out << "    at " << number(time) << ": " << number(other.envelope->evaluate(time)) << "\n";
            }
    }
}

// Carries the same data as the text form, plus the raw "line" and the numeric kind code. Missing
// parentId and targetId become null, and "parent" is the resolved item's index or null.
void printSceneJson(std::ostream& out, const Options& options, const LightwaveSceneLoader& loader)
{
    const auto& items = loader.items();
    out << "{\"scene\": " << jsonString(options.path) << ", \"timeRate\": " << jsonNumber(options.rate)
        << ", \"items\": [";
    for (size_t index = 0; index < items.size(); ++index) {
        const SceneItem& item = items[index];
        // The comma goes before the newline of every item but the first, so the array never ends
        // with a trailing comma.
        out << (index ? "," : "") << "\n  {\"index\": " << index << ", \"kind\": \"" << kindName(item.kind)
            << "\", \"kindCode\": " << item.kind << ", \"id\": \"" << hexId(item.id)
            << "\", \"name\": " << jsonString(item.name) << ", \"line\": " << jsonString(item.line)
            << ", \"parentId\": "
            << (item.parentId == -1 ? "null" : "\"" + hexId(static_cast<uint32_t>(item.parentId)) + "\"")
            << ", \"parent\": " << (item.parentItem ? std::to_string(item.parentItem - items.data()) : "null")
            << ", \"layer\": " << item.layer << ", \"channelCount\": " << item.channelCount
            << ", \"targetId\": "
            << (item.targetId == -1 ? "null" : "\"" + hexId(static_cast<uint32_t>(item.targetId)) + "\"")
            << ", \"pivot\": " << vector3(item.pivot, true) << ", \"animated\": {\"position\": "
            << (item.animated[0] ? "true" : "false") << ", \"rotation\": " << (item.animated[1] ? "true" : "false")
            << ", \"scale\": " << (item.animated[2] ? "true" : "false") << "}";
        if (item.kind == SceneItem::LIGHT)
            out << ", \"light\": {\"type\": " << item.lightType << ", \"colour\": " << vector3(item.lightColour, true)
                << ", \"intensity\": " << jsonNumber(item.lightIntensity) << ", \"range\": "
                << jsonNumber(item.lightRange) << ", \"cone\": " << jsonNumber(item.coneAngle)
                << ", \"edge\": " << jsonNumber(item.edgeAngle) << ", \"falloff\": " << item.falloffType
                << ", \"shadow\": " << item.shadowType << ", \"projectorImage\": " << jsonString(item.projectorImage)
                << "}";
        if (item.kind == SceneItem::BONE)
            out << ", \"bone\": {\"restPosition\": " << vector3(item.boneRestPosition, true)
                << ", \"restDirection\": " << vector3(item.boneRestDirection, true)
                << ", \"restLength\": " << jsonNumber(item.boneRestLength)
                << ", \"strength\": " << jsonNumber(item.boneStrength)
                << ", \"scaleStrength\": " << jsonNumber(item.scaleBoneStrength) << "}";
        out << ", \"channels\": {";
        bool first = true;
        for (int channel = 0; channel < SceneItem::CHANNEL_COUNT; ++channel)
            if (item.channels[channel]) {
                // JSON keys must be strings, so each channel is keyed by its slot number in
                // quotes, e.g. "3" for heading.
                out << (first ? "" : ", ") << "\"" << channel << "\": ";
                jsonEnvelope(out, *item.channels[channel], options.times, false);
                first = false;
            }
        out << "}";
        if (item.intensityEnvelope) {
            out << ", \"intensityEnvelope\": ";
            jsonEnvelope(out, *item.intensityEnvelope, options.times, false);
        }
        if (item.dissolve) {
            out << ", \"dissolveEnvelope\": ";
            jsonEnvelope(out, *item.dissolve, options.times, false);
        }
        out << "}";
    }
    out << "\n]}\n";
}

// Reads envelopes back to back until one fails to read, then lists them with all their keys.
// Returns 1 when the file will not open or when not even one envelope reads.
int inspectEnvelopes(const Options& options)
{
    std::ifstream stream(options.path, std::ios::binary);
    if (!stream) {
        std::cerr << "lwsinspect: cannot open " << options.path << "\n";
        return 1;
    }
    std::vector<Ref<Envelope>> envelopes;
    for (;;) {
        // Each attempt gets a fresh envelope, so a partly filled one from a failed read never
        // joins the list.
        Ref<Envelope> envelope(new Envelope());
        const std::streampos start = stream.tellg();
        // Clearing the error flags before seeking is needed because a failed stream ignores seekg.
        // Without it, the seek to the end below would also fail.
        if (!envelope->read(stream)) {
            stream.clear();
            stream.seekg(start);
            break;
        }
        envelopes.push_back(envelope);
    }
    // Whatever follows the last envelope that reads is reported, not hidden.
    stream.seekg(0, std::ios::end);
    // The file's total size is the offset of its end.
    const std::streamoff total = stream.tellg();
    std::streamoff used = 0;
    // Bytes used are counted from each envelope's fixed header plus keyCount times the key size,
    // not from the stream position. Two envelopes with 3 and 5 keys use 2 * HEADER_BYTES + 8 *
    // KEY_BYTES; the rest counts as unread.
    for (const Ref<Envelope>& envelope : envelopes)
        used += Envelope::HEADER_BYTES + static_cast<std::streamoff>(envelope->keyCount()) * Envelope::KEY_BYTES;
    const std::streamoff unread = total - used;

    if (options.json) {
        std::cout << "{\"envl\": " << jsonString(options.path) << ", \"unreadBytes\": " << unread
                  << ", \"envelopes\": [";
        for (size_t i = 0; i < envelopes.size(); ++i) {
            std::cout << (i ? "," : "") << "\n  ";
            jsonEnvelope(std::cout, *envelopes[i], options.times, true);
        }
        std::cout << "\n]}\n";
    } else {
        std::cout << "envl " << options.path << ": " << envelopes.size() << " envelopes";
        // Leftover bytes are mentioned in text only when there are some; JSON always gives
        // unreadBytes.
        if (unread > 0)
            std::cout << ", " << unread << " bytes after the last one not read";
        std::cout << "\n";
        for (size_t i = 0; i < envelopes.size(); ++i) {
            std::cout << "\nenvelope " << i << ": ";
            textEnvelope(std::cout, "", *envelopes[i], options.times, true);
        }
    }
    // An empty result still prints its empty listing before returning 1.
    return envelopes.empty() ? 1 : 0;
}
}

// Options may come in any order around the single path. The ENVL listing or the scene dump runs
// only after all of them are read.
int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // --help takes effect as soon as it is met, even after other arguments, and exits 0
        // without checking the rest.
        if (argument == "--help" || argument == "-h") {
            std::cout << USAGE;
            return 0;
        }
        if (argument == "--json") {
            options.json = true;
        } else if (argument == "--envl") {
            options.envl = true;
        } else if (argument == "--time" || argument == "-t" || argument == "--rate") {
            float value;
            if (i + 1 >= argc || !parseFloat(argv[i + 1], value)) {
                std::cerr << "lwsinspect: " << argument << " needs a number\n" << USAGE;
                return 2;
            }
            ++i;
            if (argument == "--rate")
                options.rate = value;
            else
                options.times.push_back(value);
        } else if (!argument.empty() && argument[0] == '-') {
            std::cerr << "lwsinspect: unknown option " << argument << "\n" << USAGE;
            return 2;
        } else if (options.path.empty()) {
            options.path = argument;
        } else {
            std::cerr << "lwsinspect: one file at a time\n" << USAGE;
            return 2;
        }
    }
    if (options.path.empty()) {
        std::cerr << USAGE;
        return 2;
    }
    if (options.envl)
        return inspectEnvelopes(options);

    // The loader is given the rate, so the key times it reads are scaled as the usage text
    // describes.
    Ref<LightwaveSceneLoader> loader(new LightwaveSceneLoader(options.rate));
    // A single false covers every failure the message lists; nothing here tells them apart.
    if (!loader->open(options.path)) {
        std::cerr << "lwsinspect: " << options.path
                  << " is missing, is not a LightWave scene (LWSC, version 5) or could not be decompressed\n";
        return 1;
    }
    if (options.json)
        printSceneJson(std::cout, options, *loader);
    else
        printSceneText(std::cout, options, *loader);
    return 0;
}

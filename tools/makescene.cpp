// Turns the scene's shot and light list into a LightWave scene (text,
// gzip-compressed): every camera and light gets position, heading and pitch
// channels keyed on beats, written in seconds at the scene's rate.
//   makescene SOURCE OUT.lwz [--text OUT.lws] [--summary]
#include "core/GzipStream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr double PI = 3.14159265358979323846;
// Multiplying by DEGREES turns degrees into radians, so orbit angles in the source are given in
// degrees.
constexpr double DEGREES = PI / 180.0;
// LightWave's own clock for the header's frame range.
constexpr int FRAMES_PER_SECOND = 30;

struct Vec {
    double x = 0.0, y = 0.0, z = 0.0;
};

// A value over a shot: a to b, straight or eased (at rest at both ends).
struct Ramp {
    double from = 0.0, to = 0.0;
    // u is the fraction of the shot from 0 to 1. With ease, s = 3u² − 2u³ has zero slope at both
    // ends. For example, at u = 0.25 it gives s = 0.15625, so a ramp from 0 to 10 reads 1.5625
    // eased and 2.5 straight.
    double at(double u, bool ease) const
    {
        const double s = ease ? u * u * (3.0 - 2.0 * u) : u;
        return from + (to - from) * s;
    }
    // This is an exact comparison, so "3>3" counts as constant. Path::constant relies on it to
    // decide whether a shot needs stepped keys.
    bool constant() const { return from == to; }
};

// Where an eye or a look point is during a shot.
struct Path {
    bool orbit = false;
    bool ease = false;
    Ramp x, y, z;                 // a straight move
    Ramp radius, angle, height;   // an orbit around the y axis, angle from +z towards +x

    // The orbit measures its angle from +z towards +x. For example, radius 5, angle 90 and height
    // 2 give (5, 2, 0), and angle 0 gives (0, 2, 5).
    Vec at(double u) const
    {
        if (!orbit)
            return {x.at(u, ease), y.at(u, ease), z.at(u, ease)};
        const double a = angle.at(u, ease) * DEGREES;
        const double r = radius.at(u, ease);
        return {r * std::sin(a), height.at(u, ease), r * std::cos(a)};
    }
    // Only the ramps of the active form, orbit or straight, are compared. The others keep their
    // zero defaults.
    bool constant() const
    {
        return orbit ? radius.constant() && angle.constant() && height.constant()
                     : x.constant() && y.constant() && z.constant();
    }
};

// A shot's span runs from beat first to beat last. step is the beat spacing of sampled keys when
// something moves. line feeds error messages, and haveEye/haveLook record which of the two lines
// the shot has had.
struct Shot {
    int line = 0;
    double first = 0.0, last = 0.0, step = 2.0;
    Path eye, look;
    bool haveEye = false, haveLook = false;
};

struct IntensityKey {
    double value, beat;
};

// Each item starts with white colour and one intensity key of 1 at beat 0. The writer prints such
// a single beat-0 key as a plain value rather than an envelope.
struct Item {
    bool camera = true;
    int line = 0;
    std::string name;
    std::string kind; // lights: directional, point, spot, linear, projector
    double colour[3] = {1.0, 1.0, 1.0};
    std::vector<IntensityKey> intensity{{1.0, 0.0}};
    double range = 0.0, cone = 0.0, edge = 0.0;
    std::string image;
    std::vector<Shot> shots;
};

struct Scene {
    double rate = 0.0;
    std::vector<Item> items;
};

// A key as the reader takes it: value at a beat, with the TCB tension.
struct Key {
    // sample sets tension to 1 on a key at a shot end that has a gap to its neighbouring shot, and
    // to 0 otherwise. The envelope writes it after the shape.
    double beat;
    double value;
    double tension;
};

// '#' starts a comment only at the line start or after whitespace, so "a#b" survives. For example,
// "eye 1 2 3 # left" becomes "eye 1 2 3 ".
void stripComment(std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            line.resize(i);
            return;
        }
}

// The whole word must be consumed, so "1.5x" fails. Infinite and NaN results such as "inf" or
// "nan" are refused by isfinite.
bool number(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// A ramp is one word without spaces: "2>5" runs from 2 to 5, "3" stays at 3. "2>" fails because
// the text after the arrow is empty.
bool ramp(const std::string& text, Ramp& value)
{
    const size_t arrow = text.find('>');
    if (arrow == std::string::npos) {
        if (!number(text, value.from))
            return false;
        value.to = value.from;
        return true;
    }
    return number(text.substr(0, arrow), value.from) && number(text.substr(arrow + 1), value.to);
}

class Reader {
public:
    // Lines are split into whitespace-separated words. Blank and comment-only lines never reach
    // parse. The first error stops reading and gets the path and line number prepended. Rules that
    // span the whole file are checked by finish afterwards.
    bool read(const std::string& path, Scene& scene, std::string& error)
    {
        std::ifstream file(path);
        if (!file) {
            error = "cannot open " + path;
            return false;
        }
        std::string line;
        // lineNumber is a member so that parse can stamp items and shots with the line they came
        // from.
        for (lineNumber = 1; std::getline(file, line); ++lineNumber) {
            stripComment(line);
            std::istringstream stream(line);
            std::vector<std::string> w;
            for (std::string word; stream >> word;)
                w.push_back(word);
            if (!w.empty() && !parse(scene, w, error)) {
                error = path + ": line " + std::to_string(lineNumber) + ": " + error;
                return false;
            }
        }
        if (!finish(scene, error)) {
            error = path + ": " + error;
            return false;
        }
        return true;
    }

private:
    // Words other than rate, camera and light apply to the most recent item, and eye and look
    // apply to that item's most recent shot. So the source must be ordered item, shot, then its
    // eye and look. A repeated rate overwrites the earlier one.
    bool parse(Scene& scene, const std::vector<std::string>& w, std::string& error)
    {
        const std::string& keyword = w[0];
        if (keyword == "rate") {
            if (w.size() != 2 || !number(w[1], scene.rate) || scene.rate <= 0.0)
                return fail(error, "rate needs one positive number");
            return true;
        }
        if (keyword == "camera" || keyword == "light") {
            Item item;
            item.camera = keyword == "camera";
            item.line = lineNumber;
            static const std::vector<std::string> KINDS = {"directional", "point", "spot", "linear", "projector"};
            // A camera line is exactly "camera NAME"; a light line is exactly "light NAME KIND".
            if (item.camera ? w.size() != 2 : w.size() != 3)
                return fail(error, item.camera ? "camera needs a name" : "light needs a name and a kind");
            item.name = w[1];
            if (!item.camera) {
                item.kind = w[2];
                if (std::find(KINDS.begin(), KINDS.end(), item.kind) == KINDS.end())
                    return fail(error, "unknown light kind \"" + item.kind + "\"");
            }
            scene.items.push_back(item);
            return true;
        }
        if (scene.items.empty())
            return fail(error, "\"" + keyword + "\" before the first camera or light");
        Item& item = scene.items.back();
        if (keyword == "shot") {
            Shot shot;
            shot.line = lineNumber;
            // The accepted forms are "shot 0 8" and "shot 0 8 step 0.5". last must exceed first,
            // and the step, default 2, must be positive.
            if ((w.size() != 3 && w.size() != 5) || !number(w[1], shot.first) || !number(w[2], shot.last)
                || shot.last <= shot.first || (w.size() == 5 && (w[3] != "step" || !number(w[4], shot.step)))
                || shot.step <= 0.0)
                return fail(error, "shot needs its first and last beat (first before last), and may add \"step N\"");
            // A shot may start exactly where the previous one ended, which joins them, or later,
            // which leaves a gap, but never earlier. After 0..8, "shot 6 10" is refused and "shot
            // 8 12" joins.
            if (!item.shots.empty() && shot.first < item.shots.back().last)
                return fail(error, "shots of one item must follow each other in time");
            item.shots.push_back(shot);
            return true;
        }
        if (keyword == "eye" || keyword == "look") {
            if (item.shots.empty())
                return fail(error, keyword + " outside a shot");
            Shot& shot = item.shots.back();
            // A second eye or look line in the same shot parses into the same Path again.
            Path& target = keyword == "eye" ? shot.eye : shot.look;
            if (!path(w, target))
                return fail(error, keyword + " needs X Y Z, X Y Z > X Y Z or orbit RADIUS ANGLE HEIGHT, then maybe ease");
            (keyword == "eye" ? shot.haveEye : shot.haveLook) = true;
            return true;
        }
        // Colour, intensity and the other light properties reach lightProperty only for lights.
        if (item.camera)
            return fail(error, "cameras take only shots, not \"" + keyword + "\"");
        return lightProperty(item, w, error);
    }

    bool lightProperty(Item& item, const std::vector<std::string>& w, std::string& error)
    {
        const std::string& keyword = w[0];
        if (keyword == "colour") {
            if (w.size() != 4)
                return fail(error, "colour needs red, green and blue");
            for (int c = 0; c < 3; ++c)
                if (!number(w[static_cast<size_t>(c) + 1], item.colour[c]) || item.colour[c] < 0.0)
                    return fail(error, "colour values are numbers from 0 up");
            return true;
        }
        if (keyword == "intensity") {
            // Any intensity line replaces the default key. "intensity 0.8" gives one key at beat
            // 0. "intensity 0@0 1@4" gives two keys. A bare value is allowed only as the single
            // value, and "0.5@2" alone makes a key at beat 2, which the writer outputs as an
            // envelope.
            item.intensity.clear();
            for (size_t i = 1; i < w.size(); ++i) {
                IntensityKey key{0.0, 0.0};
                const size_t at = w[i].find('@');
                if (!number(w[i].substr(0, at), key.value)
                    || (at != std::string::npos && !number(w[i].substr(at + 1), key.beat))
                    || (at == std::string::npos && w.size() != 2))
                    return fail(error, "intensity is one number, or keys VALUE@BEAT in time order");
                // Beats must strictly rise, so a duplicate beat such as "1@4 0@4" is refused.
                if (!item.intensity.empty() && key.beat <= item.intensity.back().beat)
                    return fail(error, "intensity keys must rise in time");
                item.intensity.push_back(key);
            }
            if (item.intensity.empty())
                return fail(error, "intensity needs a value");
            return true;
        }
        if (keyword == "range" || keyword == "cone" || keyword == "edge") {
            // The reference picks the field, so number() writes straight into range, cone or edge.
            double& value = keyword == "range" ? item.range : keyword == "cone" ? item.cone : item.edge;
            if (w.size() != 2 || !number(w[1], value) || value < 0.0)
                return fail(error, keyword + " needs one number from 0 up");
            return true;
        }
        if (keyword == "image") {
            if (w.size() != 2)
                return fail(error, "image needs a texture name");
            item.image = w[1];
            return true;
        }
        return fail(error, "unknown keyword \"" + keyword + "\"");
    }

    // A trailing "ease" is removed first. The three-word form must be constant per axis, so "eye
    // 1>2 0 0" is refused. A straight move has to be written as "X Y Z > X Y Z". In the orbit form
    // each of its three values may be a ramp.
    static bool path(const std::vector<std::string>& w, Path& target)
    {
        std::vector<std::string> rest(w.begin() + 1, w.end());
        if (!rest.empty() && rest.back() == "ease") {
            target.ease = true;
            rest.pop_back();
        }
        if (!rest.empty() && rest[0] == "orbit") {
            target.orbit = true;
            return rest.size() == 4 && ramp(rest[1], target.radius) && ramp(rest[2], target.angle)
                   && ramp(rest[3], target.height);
        }
        Ramp* axes[3] = {&target.x, &target.y, &target.z};
        if (rest.size() == 3) {
            for (int a = 0; a < 3; ++a)
                if (!ramp(rest[static_cast<size_t>(a)], *axes[a]) || !axes[a]->constant())
                    return false;
            return true;
        }
        // Seven words are required, with ">" as the fourth, separating the start and end
        // positions.
        if (rest.size() != 7 || rest[3] != ">")
            return false;
        for (int a = 0; a < 3; ++a)
            if (!number(rest[static_cast<size_t>(a)], axes[a]->from)
                || !number(rest[static_cast<size_t>(a) + 4], axes[a]->to))
                return false;
        return true;
    }

    bool finish(const Scene& scene, std::string& error)
    {
        if (scene.rate <= 0.0)
            return failAt(0, error, "the scene needs its rate (beats per minute)");
        for (const Item& item : scene.items) {
            if (item.shots.empty())
                return failAt(item.line, error, item.name + " has no shot");
            for (const Shot& shot : item.shots)
                if (!shot.haveEye || !shot.haveLook)
                    return failAt(shot.line, error, "a shot needs an eye and a look line");
            if (item.kind == "projector" && item.image.empty())
                return failAt(item.line, error, "projector " + item.name + " needs an image");
        }
        return true;
    }

    bool fail(std::string& error, const std::string& message) const
    {
        error = message;
        return false;
    }
    static bool failAt(int line, std::string& error, const std::string& message)
    {
        error = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + message;
        return false;
    }

    int lineNumber = 0;
};

// The channels of one item: position x, y, z, heading and pitch, keyed on beats.
struct Channels {
    // The order is position x, y, z, then heading and pitch in radians. The writer's motion()
    // emits the channels in this same order.
    std::vector<Key> values[5];
};

// Heading and pitch that turn a camera or light (both look along their +z
// after the reader's rotation) from eye towards look; heading continues from
// the previous value instead of jumping by a turn.
void aim(const Vec& eye, const Vec& look, double previousHeading, bool havePrevious, double& heading, double& pitch)
{
    // With look straight along +z the heading is 0, and along +x it is π/2. Looking downwards, dy
    // < 0, gives a positive pitch.
    const double dx = look.x - eye.x, dy = look.y - eye.y, dz = look.z - eye.z;
    const double flat = std::sqrt(dx * dx + dz * dz);
    // Looking straight up or down has no horizontal direction, so the previous heading is kept, or
    // 0 for the first key.
    heading = flat > 1e-9 ? std::atan2(dx, dz) : (havePrevious ? previousHeading : 0.0);
    pitch = std::atan2(-dy, flat);
    // This step adds whole turns to stay nearest the previous heading. For example, a previous 3.0
    // and a new −3.1 give round(6.1/2π) = 1, so the heading becomes about 3.18. The turn then
    // continues past π instead of jumping back.
    if (havePrevious)
        heading += 2.0 * PI * std::round((previousHeading - heading) / (2.0 * PI));
}

bool sample(const Item& item, Channels& channels, std::string& error)
{
    double heading = 0.0;
    bool haveHeading = false;
    for (size_t s = 0; s < item.shots.size(); ++s) {
        const Shot& shot = item.shots[s];
        std::vector<double> beats;
        // A still shot needs only its two end keys. A moving one gets keys every step plus the
        // last beat: 0..5 step 2 gives 0, 2, 4, 5.
        if (shot.eye.constant() && shot.look.constant()) {
            beats = {shot.first, shot.last};
        } else {
            // The 1e-9 margin stops a key landing just before last through rounding. So 0..6 step
            // 2 gives 0, 2, 4 and then 6 once, not a near-duplicate 6.
            for (double beat = shot.first; beat < shot.last - 1e-9; beat += shot.step)
                beats.push_back(beat);
            beats.push_back(shot.last);
        }
        // Joining needs the exact same beat. Any gap makes both neighbouring ends separate, with
        // tension-1 keys.
        const bool joinsPrevious = s > 0 && item.shots[s - 1].last == shot.first;
        const bool separateBefore = s > 0 && !joinsPrevious;
        const bool separateAfter = s + 1 < item.shots.size() && item.shots[s + 1].first != shot.last;
        for (size_t k = 0; k < beats.size(); ++k) {
            const double u = (beats[k] - shot.first) / (shot.last - shot.first);
            const Vec eye = shot.eye.at(u);
            const Vec look = shot.look.at(u);
            double pitch = 0.0;
            aim(eye, look, heading, haveHeading, heading, pitch);
            haveHeading = true;
            const double values[5] = {eye.x, eye.y, eye.z, heading, pitch};
            // The earlier shot's final keys are still in the channels here, because the reduction
            // to one key happens only after every shot. Heading is compared after unwrapping.
            if (k == 0 && joinsPrevious) {
                // The shot goes on from where the last one stopped: one key there.
                for (int c = 0; c < 5; ++c)
                    if (std::fabs(channels.values[c].back().value - values[c]) > 1e-4) {
                        error = "line " + std::to_string(shot.line) + ": " + item.name
                                + "'s shot starts where the one before ends, but somewhere else";
                        return false;
                    }
                continue;
            }
            // At a shot's ends next to another shot of the same item, a key
            // at rest keeps the other shot's keys from bending this one.
            const bool boundary = (k == 0 && separateBefore) || (k + 1 == beats.size() && separateAfter);
            for (int c = 0; c < 5; ++c)
                channels.values[c].push_back({beats[k], values[c], boundary ? 1.0 : 0.0});
        }
    }
    // A channel that never changes needs one key, and no animation.
    for (std::vector<Key>& keys : channels.values)
        if (std::all_of(keys.begin(), keys.end(), [&](const Key& key) { return key.value == keys.front().value; }))
            keys.resize(1);
    return true;
}

std::string shortest(double value)
{
    // Converting to float first lets to_chars print the shortest text that reads back as that
    // float, such as "0.1" rather than a long double expansion. Negative zero prints as "0".
    const float single = static_cast<float>(value);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, single == 0.0f ? 0.0f : single);
    return std::string(buffer, result.ptr);
}

class Writer {
public:
    explicit Writer(const Scene& scene) : scene(scene) {}

    bool write(std::string& text, std::string& error)
    {
        // Every item has at least one shot because finish checked it, so back() is valid.
        double lastBeat = 0.0;
        for (const Item& item : scene.items)
            lastBeat = std::max(lastBeat, item.shots.back().last);
        // For example, at rate 120 a last beat of 64 is 32 seconds, which gives 960 frames at 30
        // per second.
        const long lastFrame = std::lround(seconds(lastBeat) * FRAMES_PER_SECOND);
        out << "LWSC\n5\n\n";
        out << "FirstFrame 0\nLastFrame " << lastFrame << "\nFrameStep 1\nPreviewFirstFrame 0\nPreviewLastFrame "
            << lastFrame << "\nPreviewFrameStep 1\nCurrentFrame 0\nFramesPerSecond " << FRAMES_PER_SECOND << "\n";
        // Lights and cameras are numbered separately, in source order, and the index feeds each
        // item's id.
        int lights = 0, cameras = 0;
        // Lights first, as LightWave writes them.
        for (const Item& item : scene.items)
            if (!item.camera && !light(item, lights++, error))
                return false;
        for (const Item& item : scene.items)
            if (item.camera && !camera(item, cameras++, error))
                return false;
        text = out.str();
        return true;
    }

private:
    // For example, at 120 beats per minute beat 1 is 0.5 seconds, and key times are written in
    // these seconds.
    double seconds(double beat) const { return beat * 60.0 / scene.rate; }

    void envelope(const std::vector<Key>& keys, int shape)
    {
        // The key count comes before the keys. Each key line is value, time in seconds, shape and
        // tension, followed by six zero fields.
        out << "{ Envelope\n  " << keys.size() << "\n";
        for (const Key& key : keys)
            out << "  Key " << shortest(key.value) << " " << shortest(seconds(key.beat)) << " " << shape << " "
                << shortest(key.tension) << " 0 0 0 0 0 0\n";
        out << "  Behaviors 1 1\n}\n";
    }

    // Channels past the five sampled ones are constant: channel 5 is a 0 key, and 6 and above are
    // 1 keys. Lights ask for 9, so they get three of those, while cameras ask for 6.
    void motion(const Channels& channels, int count)
    {
        out << "NumChannels " << count << "\n";
        for (int c = 0; c < count; ++c) {
            out << "Channel " << c << "\n";
            std::vector<Key> keys;
            if (c < 5)
                keys = channels.values[c];
            else if (c == 5)
                keys = {{0.0, 0.0, 0.0}}; // bank
            else
                keys = {{0.0, 1.0, 0.0}}; // scale
            envelope(keys, 0);
        }
    }

    bool light(const Item& item, int index, std::string& error)
    {
        Channels channels;
        if (!sample(item, channels, error))
            return false;
        // The kind was checked by the reader, so TYPES.at finds it. projector shares spot's number
        // and differs only by its image.
        static const std::map<std::string, int> TYPES = {
            {"directional", 0}, {"point", 1}, {"spot", 2}, {"linear", 3}, {"projector", 2}};
        char id[16];
        // The id is written in hex as a base plus the light's index, so lights differ from one
        // another and from cameras, which use another base.
        std::snprintf(id, sizeof id, "%X", 0x20000000 + index);
        out << "\nAddLight " << id << "\nLightName " << item.name << "\nShowLight 0 7\nLightMotion\n";
        motion(channels, 9);
        out << "LightColor " << shortest(item.colour[0]) << " " << shortest(item.colour[1]) << " "
            << shortest(item.colour[2]) << "\n";
        // An intensity key at a non-zero beat, or more than one key, becomes an envelope whose key
        // times are also converted to seconds.
        if (item.intensity.size() == 1 && item.intensity[0].beat == 0.0) {
            out << "LightIntensity " << shortest(item.intensity[0].value) << "\n";
        } else {
            std::vector<Key> keys;
            for (const IntensityKey& key : item.intensity)
                keys.push_back({key.beat, key.value, 0.0});
            out << "LightIntensity (envelope)\n";
            envelope(keys, 3); // straight lines between the keys
        }
        out << "LightType " << TYPES.at(item.kind) << "\n";
        if (item.range > 0.0)
            out << "LightRange " << shortest(item.range) << "\n";
        // Cone and edge are written for spot and projector even when left at 0.
        if (item.kind == "spot" || item.kind == "projector")
            out << "LightConeAngle " << shortest(item.cone) << "\nLightEdgeAngle " << shortest(item.edge) << "\n";
        if (!item.image.empty())
            out << "LightProjImage\n{ ImageRef\n  \"Images/" << item.image << ".png\"\n}\n";
        out << "ShadowType 0\n";
        return true;
    }

    bool camera(const Item& item, int index, std::string& error)
    {
        Channels channels;
        if (!sample(item, channels, error))
            return false;
        char id[16];
        std::snprintf(id, sizeof id, "%X", 0x30000000 + index);
        out << "\nAddCamera " << id << "\nCameraName " << item.name << "\nShowCamera 1 2\nCameraMotion\n";
        motion(channels, 6);
        return true;
    }

    // The Writer holds a reference, so the Scene must outlive it. main keeps the scene alive
    // across the write call.
    const Scene& scene;
    std::ostringstream out;
};

// Where each camera stands and looks at the ends of its shots, to check the
// framing by eye.
void summary(const Scene& scene)
{
    int index = 0;
    for (const Item& item : scene.items) {
        if (!item.camera)
            continue;
        // The index counts cameras only, matching the camera numbering the Writer uses.
        std::printf("camera %d %s\n", index++, item.name.c_str());
        for (const Shot& shot : item.shots)
            for (double u : {0.0, 1.0}) {
                const Vec eye = shot.eye.at(u), look = shot.look.at(u);
                std::printf("  beat %5.1f  eye %6.2f %6.2f %6.2f  look %5.2f %5.2f %5.2f  distance %5.2f\n",
                            u == 0.0 ? shot.first : shot.last, eye.x, eye.y, eye.z, look.x, look.y, look.z,
                            std::sqrt((look.x - eye.x) * (look.x - eye.x) + (look.y - eye.y) * (look.y - eye.y)
                                      + (look.z - eye.z) * (look.z - eye.z)));
            }
    }
}
}

int main(int argc, char** argv)
{
    std::string source, output, textOutput;
    bool wantSummary = false;
    // The first bare word is the source and the second the output. Any other word, a third bare
    // word, or "--text" without a value clears both, which leads to the usage message.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--text" && i + 1 < argc)
            textOutput = argv[++i];
        else if (argument == "--summary")
            wantSummary = true;
        else if (!argument.empty() && argument[0] != '-' && source.empty())
            source = argument;
        else if (!argument.empty() && argument[0] != '-' && output.empty())
            output = argument;
        else
            source.clear(), output.clear(), i = argc;
    }
    if (source.empty() || output.empty()) {
        std::fprintf(stderr, "usage: makescene SOURCE OUT.lwz [--text OUT.lws] [--summary]\n"
                             "Writes the cameras and lights of SOURCE as a gzip-compressed LightWave scene.\n");
        // Exit code 2 means bad usage, 1 means a read or write failure, and 0 means success.
        return 2;
    }
    Scene scene;
    std::string error;
    std::string text;
    if (!Reader().read(source, scene, error)) {
        std::fprintf(stderr, "makescene: %s\n", error.c_str());
        return 1;
    }
    if (!Writer(scene).write(text, error)) {
        std::fprintf(stderr, "makescene: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    gzofstream compressed(output.c_str());
    compressed << text;
    compressed.close();
    // The stream state is checked after close, so a failed final flush is also caught. The plain
    // text copy is not written if this fails.
    if (!compressed) {
        std::fprintf(stderr, "makescene: unable to write %s\n", output.c_str());
        return 1;
    }
    if (!textOutput.empty()) {
        // Binary mode keeps the "\n" line endings exactly as the text was built.
        std::ofstream plain(textOutput, std::ios::binary | std::ios::trunc);
        plain << text;
        if (!plain) {
            std::fprintf(stderr, "makescene: unable to write %s\n", textOutput.c_str());
            return 1;
        }
    }
    // The summary prints only after every requested file was written.
    if (wantSummary)
        summary(scene);
    return 0;
}

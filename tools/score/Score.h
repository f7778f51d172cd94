// Reads the music's score text (tempo, key, sections of chords, mix levels and
// melody, single strokes) for makemusic, which plays it, and for the settings
// compiler, which turns its melody into the piano ring's note envelope.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace score {

// The default length of a chord without ":BEATS", and the unit for the bar checks in melody lines.
constexpr double BEATS_PER_BAR = 4.0;
// Steps of the piano ring: two octaves of the scale.
constexpr int RING_STEPS = 14;

struct Note {
    double beat = 0.0;   // from the start of the piece
    double length = 0.0; // in beats
    int midi = 0;
    int step = 0; // scale steps above the ring's key 0
};

// beat counts from the start of the piece. symbol keeps the whole text, slash bass included.
struct Chord {
    double beat = 0.0;
    double length = 0.0;
    std::string symbol;
    int root = 0;                // pitch class, 0 = C
    std::vector<int> intervals;  // semitones above the root, root (0) first
    int bass = 0;                // pitch class of the bass note (the root unless a slash names another)
};

// A layer's level over its section: from at the start, to at the end.
struct Layer {
    // One of the names mix accepts; style is always one of that name's listed styles.
    std::string name;
    std::string style;
    float from = 0.0f;
    float to = 0.0f;
};

struct Section {
    std::string name;
    // The line of the "section" keyword, so finish can point its messages there.
    int line = 0;
    double beat = 0.0;
    // Starts at 0 and grows with each chord that the section's "chords" lines add.
    double length = 0.0;
    std::vector<Chord> chords;
    std::vector<Layer> layers;
    std::vector<Note> melody;

    // Gives the first match; mix refuses a second entry for the same name, so there is at most
    // one.
    const Layer* layer(const std::string& layerName) const
    {
        for (const Layer& entry : layers)
            if (entry.name == layerName)
                return &entry;
        return nullptr;
    }
    // The layer's level at a beat of the piece, 0 when the layer is silent here.
    float level(const std::string& layerName, double at) const
    {
        // Linear from the layer's from level to its to level across the section. With from 0.2, to
        // 0.8, a section at beat 16 and length 16, beat 20 gives u = 0.25 and a level of 0.35.
        const Layer* entry = layer(layerName);
        if (!entry)
            return 0.0f;
        // u is clamped to [0, 1], so beats outside the section get the end values. A zero-length
        // section gives the from level.
        const double u = length > 0.0 ? std::clamp((at - beat) / length, 0.0, 1.0) : 0.0;
        return entry->from + static_cast<float>(u) * (entry->to - entry->from);
    }
};

// A single stroke: a bell, a celesta run, a riser or a cymbal.
struct Event {
    std::string kind;
    int line = 0;
    double beat = 0.0;
    // For bell and cymbal, Reader::event sets it equal to beat.
    double end = 0.0; // gliss and riser
    int midi = 0;     // bell
    float level = 0.0f;
};

struct Score {
    // Beats per minute; both time helpers below divide by it, and finish makes sure it is
    // positive.
    double tempo = 0.0;
    double length = 0.0;
    // Parsed and allowed to be 0, but nothing here reads it.
    double tail = 0.0;
    int tonic = 0; // pitch class
    bool minor = false;
    int ringMidi = 0;
    std::vector<Section> sections;
    std::vector<Event> events;

    // At tempo 120 a beat lasts 0.5 s.
    double secondsPerBeat() const { return 60.0 / tempo; }
    double seconds(double beat) const { return beat * secondsPerBeat(); }

    // Every melody note of the piece in time order.
    std::vector<Note> melody() const
    {
        std::vector<Note> notes;
        for (const Section& section : sections)
            notes.insert(notes.end(), section.melody.begin(), section.melody.end());
        return notes;
    }
    // The range is half-open, so the beat where the piece ends finds no section.
    const Section* sectionAt(double beat) const
    {
        for (const Section& section : sections)
            if (beat >= section.beat && beat < section.beat + section.length)
                return &section;
        return nullptr;
    }
};

namespace detail {

inline int letterIndex(char letter)
{
    // C D E F G A B as diatonic positions 0-6.
    static const std::string LETTERS = "CDEFGAB";
    const size_t at = LETTERS.find(letter);
    // Only upper-case letters match, so lower-case names are refused.
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

inline int letterPitchClass(int index)
{
    // Callers pass only indices that letterIndex accepted, which are 0 to 6.
    static const int PITCH_CLASSES[7] = {0, 2, 4, 5, 7, 9, 11};
    return PITCH_CLASSES[index];
}

// "C#", "Bb", "F": pitch class and the letter's index; consumed characters in used.
inline bool parsePitchClass(const std::string& text, int& pitchClass, int& letter, size_t& used)
{
    if (text.empty() || letterIndex(text[0]) < 0)
        return false;
    letter = letterIndex(text[0]);
    pitchClass = letterPitchClass(letter);
    used = 1;
    // Any run of '#' and lower-case 'b' shifts the pitch a semitone each.
    while (used < text.size() && (text[used] == '#' || text[used] == 'b')) {
        pitchClass += text[used] == '#' ? 1 : -1;
        ++used;
    }
    // Wraps into 0 to 11: "Cb" gives -1, which becomes 11, and "B#" gives 12, which becomes 0.
    pitchClass = (pitchClass % 12 + 12) % 12;
    return true;
}

// "C#5": MIDI note and diatonic number (7 per octave, counted by letter).
inline bool parseNoteName(const std::string& text, int& midi, int& diatonic)
{
    int pitchClass = 0, letter = 0;
    size_t used = 0;
    // Refuses a name with nothing after its pitch class, such as a missing octave.
    if (!parsePitchClass(text, pitchClass, letter, used) || used >= text.size())
        return false;
    // The accidentals of the letter itself, without wrapping into another octave.
    int alteration = 0;
    for (size_t i = 1; i < used; ++i)
        alteration += text[i] == '#' ? 1 : -1;
    const std::string octaveText = text.substr(used);
    if (octaveText.size() != 1 || octaveText[0] < '0' || octaveText[0] > '8')
        return false;
    const int octave = octaveText[0] - '0';
    // C4 gives (4 + 1) * 12 = 60. "B#3" gives 48 + 11 + 1 = 60, the same MIDI note, while its
    // diatonic number 3 * 7 + 6 = 27 still counts it as a B.
    midi = (octave + 1) * 12 + letterPitchClass(letter) + alteration;
    // Counts letters only, so C4 is 28 and D4 is 29, with accidentals ignored.
    diatonic = octave * 7 + letter;
    return true;
}

inline bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be read, so "3x", infinities and NaN are refused.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Chord symbols: root, then m, maj7, m7, 7, sus2, sus4, (add9) or add9, and /BASS.
inline bool parseChord(const std::string& symbol, Chord& chord)
{
    int letter = 0;
    size_t used = 0;
    if (!parsePitchClass(symbol, chord.root, letter, used))
        return false;
    std::string rest = symbol.substr(used);
    chord.bass = chord.root;
    const size_t slash = rest.find('/');
    // The bass must be a pitch class that takes all of the text after the slash: "C/G" gives a
    // bass of 7. The letter found here is not used.
    if (slash != std::string::npos) {
        size_t bassUsed = 0;
        const std::string bassText = rest.substr(slash + 1);
        if (!parsePitchClass(bassText, chord.bass, letter, bassUsed) || bassUsed != bassText.size())
            return false;
        // Cut at the slash, so the quality lookup sees only the text between the root and the
        // bass.
        rest.resize(slash);
    }
    bool addNine = false;
    // The add9 suffix counts only at the end, after the bass is removed. For "Am7(add9)/C" the
    // root is 9, the bass is 0, and the rest "m7" gives intervals 0, 3, 7, 10 and 14.
    for (const char* suffix : {"(add9)", "add9"}) {
        const std::string text = suffix;
        if (rest.size() >= text.size() && rest.compare(rest.size() - text.size(), text.size(), text) == 0) {
            addNine = true;
            rest.resize(rest.size() - text.size());
            break;
        }
    }
    // The quality must match exactly; any other text after the root, such as "dim", makes the
    // chord unknown.
    static const std::map<std::string, std::vector<int>> QUALITIES = {
        {"", {0, 4, 7}},        {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},  {"m7", {0, 3, 7, 10}},
        {"maj7", {0, 4, 7, 11}}, {"sus2", {0, 2, 7}},     {"sus4", {0, 5, 7}},
    };
    const auto quality = QUALITIES.find(rest);
    if (quality == QUALITIES.end())
        return false;
    chord.intervals = quality->second;
    if (addNine)
        chord.intervals.push_back(14);
    chord.symbol = symbol;
    return true;
}

inline std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream stream(line);
    std::string word;
    // operator>> skips all whitespace, so tabs and the '\r' of CRLF line ends do not end up inside
    // words.
    while (stream >> word)
        out.push_back(word);
    return out;
}

// A comment starts with a # that begins a word, so that C#5 stays a note.
inline void stripComment(std::string& line)
{
    // In "C#5 # tail" the first '#' follows a letter and stays; the second follows a space and
    // starts the comment.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            line.resize(i);
            return;
        }
}

inline std::string where(int line)
{
    return "line " + std::to_string(line) + ": ";
}

inline bool isMultiple(double value, double of)
{
    // Compares the ratio with its nearest whole number within 1e-9, so sums of lengths such as
    // three 1/3-beat notes still count as whole multiples.
    const double ratio = value / of;
    return std::fabs(ratio - std::round(ratio)) < 1e-9;
}

// Takes the lines of one score in order and then finish. Melody steps are measured against
// ringDiatonic as it stands when each melody line is read. melodyBeats keeps a running beat count
// per section across all of that section's melody lines.
class Reader {
public:
    explicit Reader(Score& target) : score(target) {}

    bool line(int number, const std::vector<std::string>& w, std::string& error)
    {
        lineNumber = number;
        const std::string& keyword = w[0];
        if (keyword == "tempo" || keyword == "length" || keyword == "tail") {
            double value = 0.0;
            // tail may be 0; tempo and length must be above 0. A repeated keyword overwrites the
            // earlier value.
            if (w.size() != 2 || !parseNumber(w[1], value) || value < 0.0 || (keyword != "tail" && value <= 0.0))
                return fail(error, keyword + " needs one positive number");
            (keyword == "tempo" ? score.tempo : keyword == "length" ? score.length : score.tail) = value;
            return true;
        }
        if (keyword == "scale") {
            int letter = 0;
            size_t used = 0;
            // The key must be the whole word, so "scale D7 minor" is refused.
            if (w.size() != 3 || !parsePitchClass(w[1], score.tonic, letter, used) || used != w[1].size()
                || (w[2] != "minor" && w[2] != "major"))
                return fail(error, "scale needs a key and \"major\" or \"minor\", as in \"scale D minor\"");
            score.minor = w[2] == "minor";
            return true;
        }
        if (keyword == "ring") {
            if (w.size() != 2 || !parseNoteName(w[1], score.ringMidi, ringDiatonic))
                return fail(error, "ring needs a note, as in \"ring D4\"");
            haveRing = true;
            return true;
        }
        // Strokes can appear anywhere, even before the first section, and they belong to the
        // score, not to a section.
        if (keyword == "bell" || keyword == "gliss" || keyword == "riser" || keyword == "cymbal")
            return event(w, error);
        if (keyword == "section") {
            Section section;
            section.line = number;
            // The first beat is taken as written; finish checks that it meets the end of the
            // section before.
            if (w.size() != 3 || !parseNumber(w[2], section.beat))
                return fail(error, "section needs a name and its first beat");
            section.name = w[1];
            score.sections.push_back(section);
            return true;
        }
        // Every keyword that follows applies to the most recent section.
        if (score.sections.empty())
            return fail(error, "\"" + keyword + "\" outside a section");
        Section& section = score.sections.back();
        if (keyword == "chords")
            return chords(section, w, error);
        if (keyword == "mix")
            return mix(section, w, error);
        if (keyword == "melody")
            return melody(section, w, error);
        return fail(error, "unknown keyword \"" + keyword + "\"");
    }

    bool finish(std::string& error)
    {
        // A 0 line number drops the "line N: " prefix, for faults that are not about one line.
        lineNumber = 0;
        if (score.tempo <= 0.0 || score.length <= 0.0)
            return fail(error, "the score needs a tempo and a length");
        if (!haveRing)
            return fail(error, "the score needs the piano ring's key 0 (\"ring NOTE\")");
        double expected = 0.0;
        for (const Section& section : score.sections) {
            lineNumber = section.line;
            // Sections must run on with no gap or overlap, starting at beat 0. A first section
            // with four default-length chords spans 16 beats, so the next one must start at 16.
            if (std::fabs(section.beat - expected) > 1e-9)
                return fail(error, "section " + section.name + " starts at beat " + format(section.beat)
                                       + ", where the one before ends at " + format(expected));
            if (section.chords.empty())
                return fail(error, "section " + section.name + " has no chords");
            // The pointer difference is the section's index in the vector, which is the key that
            // melody used.
            const auto written = melodyBeats.find(static_cast<size_t>(&section - score.sections.data()));
            if (written != melodyBeats.end() && std::fabs(written->second - section.length) > 1e-9)
                return fail(error, "the melody of section " + section.name + " lasts " + format(written->second)
                                       + " beats, the section " + format(section.length));
            expected = section.beat + section.length;
        }
        lineNumber = 0;
        if (std::fabs(expected - score.length) > 1e-9)
            return fail(error, "the sections end at beat " + format(expected) + ", the piece at "
                                   + format(score.length));
        for (const Event& stroke : score.events) {
            lineNumber = stroke.line;
            // Bell and cymbal strokes have end equal to beat, so this check also keeps their beat
            // within the piece.
            if (stroke.beat < 0.0 || stroke.end > score.length || stroke.end < stroke.beat)
                return fail(error, stroke.kind + " lies outside the piece");
        }
        return true;
    }

private:
    static std::string format(double value)
    {
        std::ostringstream text;
        text << value;
        return text.str();
    }

    bool fail(std::string& error, const std::string& message) const
    {
        // Always returns false, so callers can return the result of fail directly.
        error = (lineNumber > 0 ? where(lineNumber) : std::string()) + message;
        return false;
    }

    bool event(const std::vector<std::string>& w, std::string& error)
    {
        Event stroke;
        stroke.kind = w[0];
        stroke.line = lineNumber;
        double level = 0.0;
        int diatonic = 0;
        bool ok = false;
        // The forms are "bell BEAT NOTE LEVEL", "cymbal BEAT LEVEL", and "gliss" or "riser" with
        // FIRST LAST LEVEL.
        if (stroke.kind == "bell")
            ok = w.size() == 4 && parseNumber(w[1], stroke.beat) && parseNoteName(w[2], stroke.midi, diatonic)
                 && parseNumber(w[3], level);
        else if (stroke.kind == "cymbal")
            ok = w.size() == 3 && parseNumber(w[1], stroke.beat) && parseNumber(w[2], level);
        else
            ok = w.size() == 4 && parseNumber(w[1], stroke.beat) && parseNumber(w[2], stroke.end)
                 && parseNumber(w[3], level);
        if (!ok)
            return fail(error, stroke.kind == "bell"     ? "bell needs a beat, a note and a level"
                               : stroke.kind == "cymbal" ? "cymbal needs a beat and a level"
                                                         : stroke.kind + " needs a first beat, a last beat and a level");
        // Raises a missing or earlier end to the start beat, which is how bell and cymbal get end
        // equal to beat.
        if (stroke.end < stroke.beat)
            stroke.end = stroke.beat;
        stroke.level = static_cast<float>(level);
        score.events.push_back(stroke);
        return true;
    }

    bool chords(Section& section, const std::vector<std::string>& w, std::string& error)
    {
        // Each word is SYMBOL or SYMBOL:BEATS, laid end to end. In a section at beat 16, "Am F:2
        // G:2" puts Am at 16 for 4 beats, F at 20 and G at 22, and the section's length grows by
        // 8.
        for (size_t i = 1; i < w.size(); ++i) {
            std::string symbol = w[i];
            double beats = BEATS_PER_BAR;
            const size_t colon = symbol.find(':');
            if (colon != std::string::npos) {
                if (!parseNumber(symbol.substr(colon + 1), beats) || beats <= 0.0)
                    return fail(error, "chord " + symbol + " needs a positive length after the colon");
                symbol.resize(colon);
            }
            Chord chord;
            if (!parseChord(symbol, chord))
                return fail(error, "unknown chord \"" + symbol + "\"");
            chord.beat = section.beat + section.length;
            chord.length = beats;
            section.chords.push_back(chord);
            section.length += beats;
        }
        return true;
    }

    bool mix(Section& section, const std::vector<std::string>& w, std::string& error)
    {
        static const std::map<std::string, std::vector<std::string>> STYLES = {
            {"piano", {""}}, {"pad", {""}},  {"bass", {"whole", "half", "drive"}}, {"celesta", {"sparse", "eighths"}},
            {"sleigh", {""}}, {"kick", {""}}, {"snare", {""}},
        };
        // The keyword plus pairs makes an odd word count.
        if (w.size() % 2 != 1)
            return fail(error, "mix needs pairs of a layer and its level");
        for (size_t i = 1; i + 1 < w.size(); i += 2) {
            Layer layer;
            const size_t colon = w[i].find(':');
            layer.name = w[i].substr(0, colon);
            layer.style = colon == std::string::npos ? "" : w[i].substr(colon + 1);
            const auto known = STYLES.find(layer.name);
            if (known == STYLES.end())
                return fail(error, "unknown layer \"" + layer.name + "\"");
            // A bare name takes its layer's first style; layers listed with only "" accept no
            // ":style".
            if (layer.style.empty())
                layer.style = known->second.front();
            if (std::find(known->second.begin(), known->second.end(), layer.style) == known->second.end())
                return fail(error, "layer " + layer.name + " has no style \"" + layer.style + "\"");
            // Also catches a layer named again on a later mix line of the same section.
            if (section.layer(layer.name))
                return fail(error, "layer " + layer.name + " given twice");
            const std::string& levelText = w[i + 1];
            const size_t arrow = levelText.find('>');
            double from = 0.0, to = 0.0;
            // A level without '>' reads the same number for both ends. "0.2>0.8" fades from 0.2 to
            // 0.8; each end must lie in [0, 1].
            if (!parseNumber(levelText.substr(0, arrow), from)
                || !parseNumber(arrow == std::string::npos ? levelText.substr(0, arrow) : levelText.substr(arrow + 1), to)
                || from < 0.0 || to < 0.0 || from > 1.0 || to > 1.0)
                return fail(error, "the level of " + layer.name + " must be a number from 0 to 1, or \"a>b\"");
            layer.from = static_cast<float>(from);
            layer.to = static_cast<float>(to);
            section.layers.push_back(layer);
        }
        return true;
    }

    bool melody(Section& section, const std::vector<std::string>& w, std::string& error)
    {
        const size_t index = score.sections.size() - 1;
        // Created at 0 on the section's first melody line and kept across its later lines, so one
        // melody can span several lines.
        double& beats = melodyBeats[index];
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "|") {
                if (!isMultiple(beats, BEATS_PER_BAR))
                    return fail(error, "bar line after " + format(beats) + " beats of the melody, not on a bar's end");
                continue;
            }
            std::string name = w[i];
            // A note without ":LENGTH" lasts one beat.
            double length = 1.0;
            const size_t colon = name.find(':');
            if (colon != std::string::npos) {
                if (!parseNumber(name.substr(colon + 1), length) || length <= 0.0)
                    return fail(error, "note " + w[i] + " needs a positive length after the colon");
                name.resize(colon);
            }
            // The rest "r" only moves time on.
            if (name != "r") {
                Note note;
                int diatonic = 0;
                if (!parseNoteName(name, note.midi, diatonic))
                    return fail(error, "unknown note \"" + name + "\"");
                // Steps count letters above the ring. With ring D4 (diatonic 29), F#4 (31) is step
                // 2, and steps 0 to 13 reach up to C6.
                note.step = diatonic - ringDiatonic;
                if (note.step < 0 || note.step >= RING_STEPS)
                    return fail(error, "note " + name + " lies outside the piano ring's two octaves");
                note.beat = section.beat + beats;
                note.length = length;
                section.melody.push_back(note);
            }
            beats += length;
        }
        // Each melody line must end on a bar's end, not only the whole melody.
        if (!isMultiple(beats, BEATS_PER_BAR))
            return fail(error, "a melody line must end on a bar's end (" + format(beats) + " beats so far)");
        return true;
    }

    Score& score;
    int lineNumber = 0;
    int ringDiatonic = 0;
    bool haveRing = false;
    std::map<size_t, double> melodyBeats;
};

} // namespace detail

// Reads a whole score; on failure error names the line and what is wrong.
inline bool parse(const std::string& text, Score& score, std::string& error)
{
    // The score is reset first, so nothing is kept from an earlier parse. The first failing line
    // stops the reading. Line numbers count from 1 and include blank and comment lines.
    score = Score();
    detail::Reader reader(score);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        detail::stripComment(line);
        const std::vector<std::string> w = detail::words(line);
        if (!w.empty() && !reader.line(number, w, error))
            return false;
    }
    return reader.finish(error);
}

inline bool readFile(const std::string& path, Score& score, std::string& error)
{
    // Binary mode passes the text through byte for byte; parse then treats '\r' as whitespace.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!parse(text.str(), score, error)) {
        // Puts the path in front of the line-numbered message.
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace score

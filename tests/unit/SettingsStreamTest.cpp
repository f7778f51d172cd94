// The main part's settings: the committed stream decompiles to its source
// text, reads back through Envelope::read to the envelopes the text lists,
// carries the score's melody as its piano notes, and the settings tool
// refuses broken streams and texts with a clear message.
#include "PartSettings.h"
#include "TestLog.h"

#include "core/GzipStream.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string SOURCE = NOCTURNE_SOURCE_DIR;
const std::string SETTINGS_TEXT = SOURCE + "/tools/content/spireholm.settings";
const std::string SCORE = SOURCE + "/tools/content/nocturne.score";
const std::string STREAM = SOURCE + "/data/spireholm.dat";

using ToolRun = CommandRun;

ToolRun settingsTool(const std::string& arguments)
{
    const std::string command = std::string(NOCTURNE_BINARY_DIR) + "/tools/settings " + arguments + " 2>&1";
    return runCommand(command);
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string unzipped(const std::string& path)
{
    gzifstream stream(path.c_str());
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

std::vector<std::string> words(std::string line)
{
    const size_t hash = line.find('#');
    if (hash != std::string::npos)
        line.resize(hash);
    std::istringstream stream(line);
    std::vector<std::string> out;
    for (std::string word; stream >> word;)
        out.push_back(word);
    return out;
}

struct TextKey {
    float time, value;
    std::string shape;
};

// The keys of every envelope block of the settings text, by envelope name.
std::map<std::string, std::vector<TextKey>> textEnvelopes(const std::string& text)
{
    std::map<std::string, std::vector<TextKey>> envelopes;
    std::istringstream lines(text);
    std::string line, current;
    while (std::getline(lines, line)) {
        const std::vector<std::string> w = words(line);
        if (w.size() == 2 && w[0] == "envelope")
            current = w[1];
        else if (!w.empty() && w[0] == "end")
            current.clear();
        else if (!current.empty() && w.size() >= 4 && w[0] == "key")
            envelopes[current].push_back({std::stof(w[1]), std::stof(w[2]), w[3]});
    }
    return envelopes;
}

struct MelodyNote {
    double beat;
    int step;
};

// The score's melody, read here on its own: every note of a "melody" line,
// placed after the notes and rests before it in its section, with its scale
// step counted in letters up from the ring's note.
std::vector<MelodyNote> scoreMelody(const std::string& text)
{
    auto diatonic = [](const std::string& note) {
        const std::string letters = "CDEFGAB";
        const int octave = note.back() - '0';
        return octave * 7 + static_cast<int>(letters.find(note[0]));
    };
    std::vector<MelodyNote> melody;
    int ring = 0;
    double position = 0.0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A comment starts with a # that begins a word (C#5 is a note).
        std::istringstream stream(line);
        std::vector<std::string> w;
        for (std::string word; stream >> word && word[0] != '#';)
            w.push_back(word);
        if (w.empty())
            continue;
        if (w[0] == "ring")
            ring = diatonic(w[1]);
        else if (w[0] == "section")
            position = std::stod(w[2]);
        else if (w[0] == "melody")
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "|")
                    continue;
                const size_t colon = w[i].find(':');
                const std::string name = w[i].substr(0, colon);
                const double length = colon == std::string::npos ? 1.0 : std::stod(w[i].substr(colon + 1));
                if (name != "r")
                    melody.push_back({position, diatonic(name) - ring});
                position += length;
            }
    }
    return melody;
}

const char* const SHAPE_NAMES[] = {"tcb", "hermite", "bezier1d", "linear", "stepped", "bezier2d", "hermite2"};
}

TEST(SettingsStream, DecompilesToItsSourceText)
{
    const ToolRun run = settingsTool("decompile " + STREAM + " --score " + SCORE);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, fileText(SETTINGS_TEXT));
}

TEST(SettingsStream, ReadsBackAsTheEnvelopesOfTheText)
{
    PartSettings settings;
    ASSERT_EQ(settings.read(STREAM), "");
    const auto expected = textEnvelopes(fileText(SETTINGS_TEXT));
    for (int e = 0; e < 7; ++e) {
        const std::string name = PartSettings::ENVELOPES[e];
        SCOPED_TRACE(name);
        ASSERT_EQ(expected.count(name), 1u);
        const std::vector<TextKey>& keys = expected.at(name);
        ASSERT_EQ(settings.envelopes[e]->keyCount(), static_cast<int>(keys.size()));
        const EnvelopeKey* key = settings.envelopes[e]->firstKey();
        for (const TextKey& textKey : keys) {
            EXPECT_EQ(key->time, textKey.time);
            EXPECT_EQ(key->value, textKey.value);
            EXPECT_EQ(SHAPE_NAMES[key->shape], textKey.shape);
            key = key->next;
        }
    }
    // What the part does with them: cuts on the camera keys, a fade from black.
    EXPECT_EQ(settings.camera().evaluate(63.9f), 0.0f);
    EXPECT_EQ(settings.camera().evaluate(64.0f), 1.0f);
    EXPECT_EQ(settings.envelopes[3]->evaluate(0.0f), 0.0f);
    EXPECT_EQ(settings.envelopes[3]->evaluate(100.0f), 1.0f);
    // The light streaks never reach a fade of 1, where their colour would divide by zero.
    for (float beat = 0.0f; beat <= 312.0f; beat += 0.5f)
        EXPECT_LT(settings.envelopes[6]->evaluate(beat), 0.95f) << beat;
    EXPECT_EQ(settings.chunkBytes.substr(0, 4), "BLIT");
}

// The piano notes are the score's melody: one key per note, at its beat,
// valued with its step on the ring, each step one the ring has.
TEST(SettingsStream, NotesAreTheScoresMelody)
{
    PartSettings settings;
    ASSERT_EQ(settings.read(STREAM), "");
    const std::vector<MelodyNote> melody = scoreMelody(fileText(SCORE));
    ASSERT_GT(melody.size(), 100u);
    ASSERT_EQ(settings.notes->keyCount(), static_cast<int>(melody.size()));
    const EnvelopeKey* key = settings.notes->firstKey();
    for (const MelodyNote& note : melody) {
        EXPECT_EQ(key->time, static_cast<float>(note.beat));
        EXPECT_EQ(key->value, static_cast<float>(note.step)) << "at beat " << note.beat;
        EXPECT_GE(note.step, 0);
        EXPECT_LT(note.step, 14);
        // The part takes one note per frame and never two at one time.
        if (key->prev) {
            EXPECT_GT(key->time, key->prev->time);
        }
        key = key->next;
    }
    EXPECT_GT(settings.noteDuration, 0.0f);
    // The run up the ring while the gifts rise.
    const float run[8] = {4, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(settings.notes->evaluate(188.0f + 0.5f * static_cast<float>(i)), run[i]);
}

TEST(SettingsStream, ToolRefusesBrokenStreamsAndTexts)
{
    TempDir folder;
    const std::string bytes = unzipped(STREAM);
    struct Case {
        const char* name;
        std::string stream;
        const char* message;
    } streams[] = {
        {"cut inside the chunks", bytes.substr(0, 150), "the stream ends inside chunk LSTK"},
        {"a wrong tag", bytes.substr(0, 95) + "BLUX" + bytes.substr(99), "byte 95: expected the chunk BLUR"},
        {"cut inside an envelope", bytes.substr(0, 300), "envelope cameraEnvelope after byte 263"},
        {"cut before the duration", bytes.substr(0, bytes.size() - 2), "before the note duration"},
        {"bytes after the end", bytes + "x", "goes on after the note duration"},
    };
    for (const Case& broken : streams) {
        writeFile(folder / "broken.dat", broken.stream);
        const ToolRun run = settingsTool("decompile " + (folder / "broken.dat").string());
        EXPECT_EQ(run.status, 1) << broken.name;
        EXPECT_NE(run.output.find(broken.message), std::string::npos) << broken.name << ": " << run.output;
    }

    const std::string text = fileText(SETTINGS_TEXT);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string edited = text;
        edited.replace(edited.find(from), from.size(), to);
        return edited;
    };
    const Case texts[] = {
        {"a misspelt field", replaced("  lutFade 0.3", "  lutFaed 0.3"), "expected \"lutFade\" with 1 value"},
        {"a word for a number", replaced("  lutFade 0.3", "  lutFade much"), "\"much\" is not a number"},
        {"a switch neither on nor off", replaced("  glow off", "  glow maybe"), "glow is on or off"},
        {"an envelope without keys", replaced("  key 0 0 stepped\nend\n\nenvelope timeScaleEnvelope",
                                              "end\n\nenvelope timeScaleEnvelope"),
         "envelope timeOffsetEnvelope needs at least one key"},
        {"a score that is not there", replaced("from score nocturne.score", "from score missing.score"),
         "cannot open"},
        {"something after the end", text + "noteDuration 4\n", "nothing may follow noteDuration"},
    };
    writeFile(folder / "nocturne.score", fileText(SCORE));
    for (const Case& broken : texts) {
        writeFile(folder / "broken.settings", broken.stream);
        const ToolRun run = settingsTool("compile " + (folder / "broken.settings").string() + " " + (folder / "out.dat").string());
        EXPECT_EQ(run.status, 1) << broken.name;
        EXPECT_NE(run.output.find(broken.message), std::string::npos) << broken.name << ": " << run.output;
        EXPECT_NE(run.output.find("line "), std::string::npos) << broken.name << ": " << run.output;
    }
}

// The tone synthesiser that test tracks and the demo's music are made with.
#include "audio/AudioSynth.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Largest magnitude of one channel over a range of frames.
int peak(const std::vector<int16_t>& pcm, size_t channel, size_t from, size_t to)
{
    int largest = 0;
    for (size_t i = from; i < to; ++i)
        largest = std::max(largest, std::abs(int(pcm[2 * i + channel])));
    return largest;
}
}

TEST(AudioSynth, NotesSoundOnlyInTheirTimeAndOnTheirSide)
{
    const int rate = 8000;
    std::vector<int16_t> pcm = synthesizeNotes({{400.0, 0.5, 0.25, 0.5f, -1.0f}, {400.0, 1.0, 0.25, 0.5f, 1.0f}}, 1.5, rate);
    ASSERT_EQ(pcm.size(), size_t(1.5 * rate) * 2);
    struct Case {
        const char* name;
        size_t from, to;
        bool left, right;
    };
    const Case cases[] = {
        {"before the first note", 0, 4000, false, false},
        {"the left note", 4100, 5900, true, false},
        {"between the notes", 6000, 8000, false, false},
        {"the right note", 8100, 9900, false, true},
        {"after the last note", 10000, 12000, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(peak(pcm, 0, c.from, c.to) > 1000, c.left) << c.name;
        EXPECT_EQ(peak(pcm, 1, c.from, c.to) > 1000, c.right) << c.name;
    }
    // A gain of 0.5 fully on one side peaks near half of full scale.
    EXPECT_NEAR(peak(pcm, 0, 4000, 6000), 16384, 200);
}

TEST(AudioSynth, LoudChordsClampInsteadOfWrapping)
{
    std::vector<int16_t> pcm = synthesizeNotes({{100.0, 0.0, 1.0, 1.0f, 0.0f}, {100.0, 0.0, 1.0, 1.0f, 0.0f}}, 1.0, 8000);
    int16_t lowest = 0, highest = 0;
    for (int16_t sample : pcm) {
        lowest = std::min(lowest, sample);
        highest = std::max(highest, sample);
    }
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(lowest, -32767);
    std::vector<int16_t> tone = synthesizeTone(1000.0, 0.01, 8000, 0.25f);
    ASSERT_EQ(tone.size(), 160u);
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(tone[2], tone[3]);
    EXPECT_EQ(tone[4], 8192); // a quarter period in: the peak
}

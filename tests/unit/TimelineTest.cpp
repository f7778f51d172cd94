// The timeline's rules with parts that record their calls.
#include "timeline/Timeline.h"

#include "TestLog.h"

#include <gtest/gtest.h>

namespace {
// Shared by every RecordingPart, including its destructor, and emptied in SetUp before each test.
std::vector<std::string> calls;

class RecordingPart : public Part {
public:
    // initiates is what initiate will return, so a part can be made to fail.
    RecordingPart(std::string name, bool initiates = true) : label(std::move(name)), initiates(initiates) {}
    ~RecordingPart() override { calls.push_back(label + " destroyed"); }
    bool initiate() override
    {
        calls.push_back(label + " initiate");
        return initiates;
    }
    void terminate() override { calls.push_back(label + " terminate"); }
    // std::to_string prints the time with six decimals, as in "5.000000".
    void update(float time, float) override { calls.push_back(label + " update " + std::to_string(time)); }
    void render(Device&, float time, float) override { calls.push_back(label + " render " + std::to_string(time)); }

private:
    std::string label;
    bool initiates;
};

// The timeline hands the device through without touching it.
Device& noDevice()
{
    return *reinterpret_cast<Device*>(alignof(std::max_align_t));
}

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    Timeline timeline;
};
}

TEST_F(TimelineTest, ActiveBetweenStartAndEndBeatOnly)
{
    timeline.addPart(new RecordingPart("a"), 4.0f, 64.0f, "a");
    // A part is active from its start beat up to, but not including, its end beat.
    const std::pair<float, bool> cases[] = {{3.99f, false}, {4.0f, true}, {63.99f, true}, {64.0f, false}, {100.0f, false}};
    for (const auto& [beat, active] : cases)
        EXPECT_EQ(timeline.renderParts(noDevice(), beat, 0.016f), active) << beat;
    EXPECT_EQ(timeline.lastEndBeat(), 64.0f);
}

TEST_F(TimelineTest, OverlappingPartsUpdateThenRenderInInsertionOrder)
{
    // late starts after early but was added first. The calls show insertion order, with each part
    // updated and then rendered before the next.
    timeline.addPart(new RecordingPart("late"), 2.0f, 10.0f, "late");
    timeline.addPart(new RecordingPart("early"), 0.0f, 10.0f, "early");
    EXPECT_TRUE(timeline.renderParts(noDevice(), 5.0f, 0.016f));
    EXPECT_EQ(calls, (std::vector<std::string>{"late update 5.000000", "late render 5.000000",
                                               "early update 5.000000", "early render 5.000000"}));
}

TEST_F(TimelineTest, NegativeBeatDrawsNothingButCountsAsActive)
{
    timeline.addPart(new RecordingPart("a"), -10.0f, 10.0f, "a");
    // Before beat 0, renderParts reports active without calling any part, even one whose span
    // covers the beat.
    EXPECT_TRUE(timeline.renderParts(noDevice(), -0.5f, 0.016f));
    EXPECT_TRUE(calls.empty());
}

TEST_F(TimelineTest, EmptyTimelineIsInactiveFromBeatZero)
{
    EXPECT_TRUE(timeline.initiateParts());
    // With no parts, only a beat below 0 counts as active.
    EXPECT_TRUE(timeline.renderParts(noDevice(), -0.1f, 0.016f));
    EXPECT_FALSE(timeline.renderParts(noDevice(), 0.0f, 0.016f));
}

TEST_F(TimelineTest, FirstFailingInitiateIsLoggedAndStops)
{
    TestLog file;
    timeline.addPart(new RecordingPart("a"), 0.0f, 1.0f, "first");
    timeline.addPart(new RecordingPart("b", false), 0.0f, 1.0f, "Spireholm");
    timeline.addPart(new RecordingPart("c"), 0.0f, 1.0f, "third");
    // Initiating stops at the first part that returns false, so c is never initiated. The log
    // names that part by the name given to addPart.
    EXPECT_FALSE(timeline.initiateParts());
    EXPECT_EQ(calls, (std::vector<std::string>{"a initiate", "b initiate"}));
    EXPECT_EQ(file.lines(), std::vector<std::string>{"Unable to initiate Spireholm"});
}

TEST_F(TimelineTest, TerminateReleasesEveryPartInOrder)
{
    timeline.addPart(new RecordingPart("a"), 0.0f, 1.0f, "a");
    timeline.addPart(new RecordingPart("b"), 0.0f, 1.0f, "b");
    timeline.terminateParts();
    // Each part is terminated and then destroyed before the next is touched, and the entries are
    // emptied.
    EXPECT_EQ(calls, (std::vector<std::string>{"a terminate", "a destroyed", "b terminate", "b destroyed"}));
    EXPECT_TRUE(timeline.entries().empty());
}

// The setup dialog's rules driven without a screen: the mode list, the
// preselection, the switches, the sliders, Run and Cancel.
#include "app/SetupDialogModel.h"
#include "nocturne/Nocturne.h"

#include <gtest/gtest.h>

namespace {
using Resolution = SetupDialogModel::Resolution;

// A display like a desktop's: 32-bit modes, some at two refresh rates, 4:3
// and 5:4 among them, and a few 16-bit ones.
const std::vector<DisplayMode> DESKTOP = {
    {1920, 1200, 32}, {1920, 1080, 32}, {1920, 1080, 32}, {1680, 1050, 32}, {1600, 900, 32},
    {1280, 1024, 32}, {1280, 800, 32}, {1280, 720, 32}, {1280, 720, 32}, {1024, 768, 32},
    {1280, 720, 16}, {800, 600, 32}, {640, 360, 32}, {640, 400, 32}, {1366, 768, 32},
};

// A fresh model is built for every call, so each list depends only on the record and the modes
// passed in. The selection and the switches are dropped and only the resolution list comes back.
std::vector<Resolution> listedFor(const ApplicationSettings& record, const std::vector<DisplayMode>& modes)
{
    return SetupDialogModel(record, modes).resolutions();
}
}

TEST(SetupDialogModel, ListsWideModesOfTheColourDepthOnceEach)
{
    // DESKTOP keeps eight modes. 1024 x 768 and 800 x 600 are 4:3, 1280 x 1024 is 5:4, 640 x 360
    // is lower than 640 x 400, and one 1280 x 720 is 16-bit. The repeated 1920 x 1080 and 1280 x
    // 720 entries sit side by side and collapse to one each.
    SetupDialogModel model(Nocturne::demoSettings(), DESKTOP);
    const std::vector<Resolution> expected = {
        {1920, 1200}, {1920, 1080}, {1680, 1050}, {1600, 900}, {1280, 800}, {1280, 720}, {640, 400}, {1366, 768},
    };
    EXPECT_EQ(model.resolutions(), expected) << "no 4:3 or 5:4 mode, nothing below 640 x 400, no 16-bit mode";
    // The label joins width and height with " * ". Index 5 counts from 1920 x 1200 at 0, past 1920
    // x 1080, 1680 x 1050, 1600 x 900 and 1280 x 800.
    EXPECT_EQ(model.resolutionLabel(5), "1280 * 720");
    EXPECT_EQ(model.selection(), 5) << "the record's 1280 x 720 is preselected";
    EXPECT_EQ(model.title(), "Marrowlake / Osterhume");
}

// Only neighbours are compared: a mode that comes back later is listed again,
// as the display enumerates it.
TEST(SetupDialogModel, OnlyNeighbouringDuplicatesAreDropped)
{
    // The last two 1280 x 720 entries are neighbours and become one. The first is parted from them
    // by 1920 x 1080, so it stays, and three entries remain.
    const std::vector<DisplayMode> modes = {{1280, 720, 32}, {1920, 1080, 32}, {1280, 720, 32}, {1280, 720, 32}};
    EXPECT_EQ(listedFor(Nocturne::demoSettings(), modes),
              (std::vector<Resolution>{{1280, 720}, {1920, 1080}, {1280, 720}}));
}

// A virtual X server reports its 32-bit modes as 24 bits per pixel (a padding
// byte); they are the record's 32-bit colour all the same.
TEST(SetupDialogModel, TwentyFourAndThirtyTwoBitsAreOneColourDepth)
{
    // The demo record's depth accepts a 24-bit mode and refuses a 16-bit one. A record of 24 bits
    // accepts a 32-bit mode. A record of 16 bits accepts only the 16-bit mode.
    ApplicationSettings record = Nocturne::demoSettings();
    EXPECT_EQ(listedFor(record, {{1920, 1080, 24}, {1280, 720, 16}}), (std::vector<Resolution>{{1920, 1080}}));
    record.colourBits = 24;
    EXPECT_EQ(listedFor(record, {{1920, 1080, 32}}), (std::vector<Resolution>{{1920, 1080}}));
    record.colourBits = 16;
    EXPECT_EQ(listedFor(record, {{1920, 1080, 32}, {1280, 720, 16}}), (std::vector<Resolution>{{1280, 720}}));
}

TEST(SetupDialogModel, TheListStopsAtItsLimit)
{
    // Each mode adds 16 to the width and 9 to the height, so all 5000 stay 16:9 and differ from
    // their neighbours. Only the size limit can shorten the list.
    std::vector<DisplayMode> modes;
    for (int i = 0; i < 5000; ++i)
        modes.push_back({1280 + 16 * i, 720 + 9 * i, 32});
    EXPECT_EQ(listedFor(Nocturne::demoSettings(), modes).size(), SetupDialogModel::MAX_RESOLUTIONS);
}

TEST(SetupDialogModel, PreselectionFallsBackToTheLastModeOfTheWidth)
{
    struct Case {
        const char* name;
        std::vector<DisplayMode> modes;
        int selection;
    };
    // The record asks for 1280 x 720. In the second case the filtered list is 1280 x 800, 1920 x
    // 1080, 1280 x 800, 1680 x 1050, so the last mode of width 1280 is index 2. In the last case
    // nothing passes the depth filter and the list is empty.
    const Case cases[] = {
        {"exact match, the first of equal ones", {{1280, 720, 32}, {1920, 1080, 32}, {1280, 720, 32}}, 0},
        {"same width only: the last of them", {{1280, 800, 32}, {1920, 1080, 32}, {1280, 800, 32}, {1680, 1050, 32}}, 2},
        {"nothing of the width", {{1920, 1080, 32}, {1600, 900, 32}}, SetupDialogModel::NO_SELECTION},
        {"no mode at the colour depth", {{1280, 720, 16}}, SetupDialogModel::NO_SELECTION},
    };
    for (const Case& c : cases) {
        SetupDialogModel model(Nocturne::demoSettings(), c.modes);
        EXPECT_EQ(model.selection(), c.selection) << c.name;
    }
}

TEST(SetupDialogModel, FullScreenGreysOutAlwaysOnTop)
{
    // The demo opens full screen: "Always on top" is as prepared, but greyed out.
    SetupDialogModel model(Nocturne::demoSettings(), DESKTOP);
    EXPECT_TRUE(model.fullscreen());
    EXPECT_TRUE(model.alwaysOnTop());
    EXPECT_FALSE(model.alwaysOnTopEnabled());
    // While full screen is on, the box is greyed out, so this call must leave it checked.
    model.setAlwaysOnTop(false);
    EXPECT_TRUE(model.alwaysOnTop()) << "a greyed-out box does not change";

    model.setFullscreen(false);
    EXPECT_TRUE(model.alwaysOnTopEnabled());
    model.setAlwaysOnTop(false);
    model.setAlwaysOnTop(true);
    EXPECT_TRUE(model.alwaysOnTop());

    model.setFullscreen(true);
    EXPECT_FALSE(model.alwaysOnTop()) << "checking full screen clears it";
    EXPECT_FALSE(model.alwaysOnTopEnabled());
    model.setFullscreen(false);
    EXPECT_FALSE(model.alwaysOnTop()) << "clearing full screen only makes it usable again";
    EXPECT_TRUE(model.alwaysOnTopEnabled());

    // A record that opens windowed starts with the box usable and keeps its own unchecked value.
    ApplicationSettings windowed = Nocturne::demoSettings();
    windowed.fullscreen = false;
    windowed.alwaysOnTop = false;
    SetupDialogModel opened(windowed, DESKTOP);
    EXPECT_TRUE(opened.alwaysOnTopEnabled());
    EXPECT_FALSE(opened.alwaysOnTop());
}

// The demo asks for one sample, so multisampling cannot be chosen; the
// anisotropy slider moves over 1, 2, 4, 8 and 16.
TEST(SetupDialogModel, SlidersWithTheDemoDefaults)
{
    SetupDialogModel model(Nocturne::demoSettings(), DESKTOP);
    EXPECT_FALSE(model.multisampling().enabled());
    EXPECT_EQ(model.multisampling().label(), "1x");
    // The demo record's single sample leaves this slider disabled, so any position set here is
    // held at 0.
    model.multisampling().setPosition(3);
    EXPECT_EQ(model.multisampling().position(), 0) << "a disabled slider stays at 0";

    EXPECT_TRUE(model.anisotropy().enabled());
    EXPECT_EQ(model.anisotropy().label(), "1x");
    // Positions outside 0 to 4 clamp: 9 reads as 16x and -2 as 1x.
    const std::pair<int, const char*> moves[] = {{1, "2x"}, {2, "4x"}, {3, "8x"}, {4, "16x"}, {9, "16x"}, {-2, "1x"}};
    for (const auto& [position, label] : moves) {
        model.anisotropy().setPosition(position);
        EXPECT_EQ(model.anisotropy().label(), label) << "position " << position;
    }
    model.anisotropy().setPosition(7);
    EXPECT_EQ(model.anisotropy().position(), 4) << "past the end is the end";

    // The clamped position 4 is 16x, and Run writes that as the record's anisotropy.
    model.run();
    EXPECT_EQ(model.record().samples, 1);
    EXPECT_EQ(model.record().anisotropy, 16);
}

TEST(SetupDialogModel, SlidersDisabledByTheRecord)
{
    ApplicationSettings record = Nocturne::demoSettings();
    record.samples = 4;
    // Four samples make multisampling choosable. An anisotropy of 0 disables its slider, yet Run
    // writes 1, the value at position 0, and not the record's 0.
    record.anisotropy = 0;
    SetupDialogModel model(record, DESKTOP);
    EXPECT_TRUE(model.multisampling().enabled());
    EXPECT_FALSE(model.anisotropy().enabled());
    model.multisampling().setPosition(2);
    model.run();
    EXPECT_EQ(model.record().samples, 4);
    EXPECT_EQ(model.record().anisotropy, 1) << "a disabled slider gives the value at position 0";
}

TEST(SetupDialogModel, RunWritesTheChoicesAndCancelNothing)
{
    const ApplicationSettings prepared = Nocturne::demoSettings();
    SetupDialogModel chosen(prepared, DESKTOP);
    // Index 1 of the DESKTOP list is 1920 x 1080, and anisotropy position 2 is 4x. The title and
    // GL version are not shown in the dialog, so they must pass through from the prepared record.
    chosen.select(1);
    chosen.setFullscreen(false);
    chosen.setAlwaysOnTop(false);
    chosen.setVsync(false);
    chosen.anisotropy().setPosition(2);
    EXPECT_EQ(chosen.result(), SetupDialogModel::Result::Open);
    chosen.run();
    EXPECT_EQ(chosen.result(), SetupDialogModel::Result::Run);
    const ApplicationSettings& record = chosen.record();
    EXPECT_EQ(record.width, 1920);
    EXPECT_EQ(record.height, 1080);
    EXPECT_FALSE(record.fullscreen);
    EXPECT_FALSE(record.alwaysOnTop);
    EXPECT_FALSE(record.vsync);
    EXPECT_EQ(record.anisotropy, 4);
    EXPECT_EQ(record.title, prepared.title);
    EXPECT_EQ(record.glVersion, prepared.glVersion);
    chosen.cancel();
    EXPECT_EQ(chosen.result(), SetupDialogModel::Result::Run) << "the dialog has ended";

    SetupDialogModel cancelled(prepared, DESKTOP);
    // None of these choices reach the record: width stays 1280 though index 0 is 1920 x 1200,
    // vsync stays on and anisotropy stays 1.
    cancelled.select(0);
    cancelled.setVsync(false);
    cancelled.anisotropy().setPosition(4);
    cancelled.cancel();
    EXPECT_EQ(cancelled.result(), SetupDialogModel::Result::Cancel);
    EXPECT_EQ(cancelled.record().width, 1280);
    EXPECT_TRUE(cancelled.record().vsync);
    EXPECT_EQ(cancelled.record().anisotropy, 1);
}

// With nothing selected Run keeps the prepared size, which the window
// start-up then opens (in a window when the display has no such mode).
TEST(SetupDialogModel, RunWithoutASelectionKeepsThePreparedSize)
{
    // The only mode is 24-bit and passes the depth filter, but its width is not 1280, so nothing
    // is preselected. The list then holds one entry, so select(5) is ignored.
    SetupDialogModel model(Nocturne::demoSettings(), {{1920, 1080, 24}});
    ASSERT_EQ(model.selection(), SetupDialogModel::NO_SELECTION);
    model.select(5);
    EXPECT_EQ(model.selection(), SetupDialogModel::NO_SELECTION) << "outside the list";
    model.run();
    EXPECT_EQ(model.record().width, 1280);
    EXPECT_EQ(model.record().height, 720);
    EXPECT_TRUE(model.record().fullscreen);
}

// The setup dialog's mode list, preselection, switches, sliders, Run and Cancel.
#include "app/SetupDialogModel.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int MIN_WIDTH = 640;
constexpr int MIN_HEIGHT = 400;
constexpr int LAST_POSITION = 4;

// Only wide modes: 16:9 and 16:10, in whole pixels as integer division gives
// them (1366 x 768 counts as 16:9).
bool isWide(int width, int height)
{
    return height == width * 9 / 16 || height == width * 10 / 16;
}

std::string formatted(const char* format, int first, int second = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}
}

std::string SetupDialogModel::Slider::label() const
{
    return formatted("%dx", value());
}

void SetupDialogModel::Slider::setPosition(int position)
{
    if (!isEnabled)
        return;
    at = std::clamp(position, 0, LAST_POSITION);
}

SetupDialogModel::SetupDialogModel(const ApplicationSettings& record, const std::vector<DisplayMode>& modes)
    : settings(record),
      samplesSlider(MULTISAMPLING_VALUES, record.samples != 1),
      anisotropySlider(ANISOTROPY_VALUES, record.anisotropy != 0)
{
    listModes(modes);
    preselect();
    alwaysOnTopBox = record.alwaysOnTop;
    fullscreenBox = record.fullscreen;
    alwaysOnTopUsable = !record.fullscreen;
    vsyncBox = record.vsync;
}

// A display that enumerates its modes with a 32-bit colour format whose
// fourth byte is padding (X servers do, Xvfb among them) has SDL call them
// 24 bits per pixel: that is the colour depth of a 32-bit record, so 24 and
// 32 bits count as the same depth.
bool SetupDialogModel::sameColourDepth(int modeBits, int colourBits)
{
    auto depth = [](int bits) { return bits == 32 ? 24 : bits; };
    return depth(modeBits) == depth(colourBits);
}

// Modes in enumeration order; a mode equal to the one listed just before it
// (the same size at another refresh rate) is listed once.
void SetupDialogModel::listModes(const std::vector<DisplayMode>& modes)
{
    for (const DisplayMode& mode : modes) {
        if (listed.size() >= MAX_RESOLUTIONS)
            break;
        if (mode.width < MIN_WIDTH || mode.height < MIN_HEIGHT || !isWide(mode.width, mode.height) ||
            !sameColourDepth(mode.bitsPerPixel, settings.colourBits))
            continue;
        Resolution resolution{mode.width, mode.height};
        if (!listed.empty() && listed.back() == resolution)
            continue;
        listed.push_back(resolution);
    }
}

// The record's own size; failing that, the last listed mode of its width.
void SetupDialogModel::preselect()
{
    const Resolution wanted{settings.width, settings.height};
    auto exact = std::find(listed.begin(), listed.end(), wanted);
    if (exact != listed.end()) {
        selected = static_cast<int>(exact - listed.begin());
        return;
    }
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i].width == wanted.width)
            selected = static_cast<int>(i);
}

std::string SetupDialogModel::resolutionLabel(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= listed.size())
        return {};
    const Resolution& resolution = listed[static_cast<size_t>(index)];
    return formatted("%d * %d", resolution.width, resolution.height);
}

void SetupDialogModel::select(int index)
{
    if (index >= 0 && static_cast<size_t>(index) < listed.size())
        selected = index;
}

void SetupDialogModel::setFullscreen(bool checked)
{
    fullscreenBox = checked;
    alwaysOnTopUsable = !checked;
    if (checked)
        alwaysOnTopBox = false;
}

void SetupDialogModel::setAlwaysOnTop(bool checked)
{
    if (alwaysOnTopUsable)
        alwaysOnTopBox = checked;
}

// With no resolution selected (no listed mode has the record's colour depth,
// or none has its width) the prepared size stays: it is the size the demo is
// made for, and a display without that mode gets a window of that size.
void SetupDialogModel::run()
{
    if (outcome != Result::Open)
        return;
    if (selected != NO_SELECTION) {
        const Resolution& resolution = listed[static_cast<size_t>(selected)];
        settings.width = resolution.width;
        settings.height = resolution.height;
    }
    settings.fullscreen = fullscreenBox;
    settings.alwaysOnTop = alwaysOnTopBox;
    settings.vsync = vsyncBox;
    settings.samples = samplesSlider.value();
    settings.anisotropy = anisotropySlider.value();
    outcome = Result::Run;
}

void SetupDialogModel::cancel()
{
    if (outcome == Result::Open)
        outcome = Result::Cancel;
}

// The setup dialog's rules, without a screen: which display modes it offers,
// what it preselects, how its switches depend on each other, its two sliders,
// and what Run and Cancel leave in the settings record.
#pragma once

#include "app/ApplicationSettings.h"

#include <array>
#include <string>
#include <vector>

// One display mode as the display enumerates it.
struct DisplayMode {
    int width;
    int height;
    int bitsPerPixel;
};

class SetupDialogModel {
public:
    enum class Result { Open, Run, Cancel };

    struct Resolution {
        int width;
        int height;
        bool operator==(const Resolution&) const = default;
    };

    // Five positions over a table of values; a disabled slider stays at 0.
    class Slider {
    public:
        Slider(const std::array<int, 5>& values, bool enabled) : values(values), isEnabled(enabled) {}
        int position() const { return at; }
        bool enabled() const { return isEnabled; }
        int value() const { return values[static_cast<size_t>(at)]; }
        // "%dx" filled with the value.
        std::string label() const;
        void setPosition(int position);

    private:
        std::array<int, 5> values;
        bool isEnabled;
        int at = 0;
    };

    static constexpr std::array<int, 5> MULTISAMPLING_VALUES{1, 2, 4, 8, 16};
    static constexpr std::array<int, 5> ANISOTROPY_VALUES{1, 2, 4, 8, 16};
    static constexpr size_t MAX_RESOLUTIONS = 4096;
    static constexpr int NO_SELECTION = -1;

    // Opens the dialog over a prepared record and the display's modes in
    // their enumeration order.
    SetupDialogModel(const ApplicationSettings& record, const std::vector<DisplayMode>& modes);

    const std::string& title() const { return settings.title; }

    const std::vector<Resolution>& resolutions() const { return listed; }
    // "%d * %d" for a listed resolution.
    std::string resolutionLabel(int index) const;
    int selection() const { return selected; }
    // An index outside the list changes nothing.
    void select(int index);

    bool fullscreen() const { return fullscreenBox; }
    // Checking it clears "Always on top" and greys it out (a full-screen
    // window is on top anyway); clearing it makes that box usable again.
    void setFullscreen(bool checked);
    bool alwaysOnTop() const { return alwaysOnTopBox; }
    bool alwaysOnTopEnabled() const { return alwaysOnTopUsable; }
    // Ignored while the box is greyed out.
    void setAlwaysOnTop(bool checked);
    bool vsync() const { return vsyncBox; }
    void setVsync(bool checked) { vsyncBox = checked; }

    Slider& multisampling() { return samplesSlider; }
    const Slider& multisampling() const { return samplesSlider; }
    Slider& anisotropy() { return anisotropySlider; }
    const Slider& anisotropy() const { return anisotropySlider; }

    // Writes the choices into the record and ends the dialog with Run. Once
    // the dialog has ended, Run and Cancel change nothing.
    void run();
    // Ends the dialog with Cancel; the record stays as it was prepared.
    void cancel();
    Result result() const { return outcome; }
    // The record: as prepared until Run.
    const ApplicationSettings& record() const { return settings; }

    // Whether a mode of these bits per pixel has the colour depth of a
    // record's colour bits.
    static bool sameColourDepth(int modeBits, int colourBits);

private:
    void listModes(const std::vector<DisplayMode>& modes);
    void preselect();

    ApplicationSettings settings;
    std::vector<Resolution> listed;
    int selected = NO_SELECTION;
    bool fullscreenBox = false;
    bool alwaysOnTopBox = false;
    bool alwaysOnTopUsable = true;
    bool vsyncBox = false;
    Slider samplesSlider;
    Slider anisotropySlider;
    Result outcome = Result::Open;
};

// The setup dialog on screen: a small window of its own, drawn with Dear ImGui
// in a short-lived GL context before the demo's window exists, in which the
// viewer picks the resolution and a few switches.
#pragma once

#include "app/ApplicationSettings.h"
#include "app/LaunchOptions.h"
#include "app/SetupDialogModel.h"
#include "core/Object.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

class Texture;

class SetupDialog {
public:
    // The picture on the left, made by the project's tools.
    static constexpr const char* PICTURE = "data/setup/setup.png";

    SetupDialog();
    // Closes the window if show() left it open (it never does).
    ~SetupDialog();
    SetupDialog(const SetupDialog&) = delete;
    SetupDialog& operator=(const SetupDialog&) = delete;

    // Shows the dialog over the prepared record and waits for the viewer.
    // Run (the button or Enter) writes the choices into the record and
    // returns true; Cancel (the button, Escape or closing the window) leaves
    // the record and returns false. In batch mode, when the command line
    // sets the window, or when no dialog can be shown, the record stays as
    // prepared and counts as Run. The log says which it was.
    bool show(ApplicationSettings& record, const LaunchOptions& options);

    // The display's modes in enumeration order; video must be initialised.
    static std::vector<DisplayMode> displayModes();

private:
    bool open(const std::string& title);
    void close();
    // Waits for the viewer; the model's result says how the dialog ended.
    void runModal(SetupDialogModel& model);
    void handleEvent(const SDL_Event& event, SetupDialogModel& model);
    void drawFrame(SetupDialogModel& model);
    void drawPicture();
    void drawControls(SetupDialogModel& model);
    void drawResolutionList(SetupDialogModel& model);
    void drawButtons(SetupDialogModel& model);

    bool videoStarted = false;
    bool imguiStarted = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Ref<Texture> picture;
    // A drop-down list is open: Enter and Escape are its keys then.
    bool popupOpen = false;
    // Pressed in the dialog, so their release ends it.
    bool enterPressed = false;
    bool escapePressed = false;
};

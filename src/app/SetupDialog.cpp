// The setup window on SDL2 with Dear ImGui's SDL2 and OpenGL 3 back ends. It
// draws in a GL context of its own, before the engine's device exists, so it
// alone makes its GL calls itself; everything it creates is gone when show()
// returns.
#include "app/SetupDialog.h"

#include "app/Interaction.h"
#include "core/Log.h"
#include "rend/PNGLoader.h"
#include "rend/Texture.h"

#include <GL/glew.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdint>
#include <string>

namespace {
// The layout, in pixels: the picture on the left, a column of labelled
// controls to its right, Run and Cancel in the bottom right corner.
constexpr float MARGIN = 14.0f;
constexpr float PICTURE_WIDTH = 240.0f;
constexpr float PICTURE_HEIGHT = 240.0f;
constexpr float COLUMN_X = MARGIN + PICTURE_WIDTH + 20.0f;
constexpr float LABEL_WIDTH = 112.0f;
constexpr float CONTROL_WIDTH = 196.0f;
constexpr float SLIDER_WIDTH = 136.0f;
constexpr float TITLE_Y = MARGIN + 2.0f;
constexpr float RULE_Y = MARGIN + 24.0f;
constexpr float FIRST_ROW_Y = MARGIN + 34.0f;
constexpr float ROW_STEP = 27.0f;
constexpr float BUTTON_WIDTH = 84.0f;
constexpr float BUTTON_HEIGHT = 24.0f;
constexpr float BUTTON_GAP = 8.0f;
constexpr int WINDOW_WIDTH = static_cast<int>(COLUMN_X + LABEL_WIDTH + CONTROL_WIDTH + MARGIN);
constexpr int WINDOW_HEIGHT = static_cast<int>(MARGIN + PICTURE_HEIGHT + MARGIN);

// Widgets settle over a few frames after an event (hover, an opening list);
// after that the dialog waits for the next event instead of drawing.
constexpr int SETTLE_FRAMES = 4;
constexpr int IDLE_WAIT_MS = 250;

const char* const NOT_SHOWN = "the prepared settings are used as if Run was pressed";

const char* onOff(bool value)
{
    return value ? "on" : "off";
}

void logSettings(const ApplicationSettings& s)
{
    Log::instance().printf("Run: %d x %d, full screen %s, always on top %s, vertical sync %s, multisampling %dx, anisotropic %dx",
                           s.width, s.height, onOff(s.fullscreen), onOff(s.alwaysOnTop), onOff(s.vsync), s.samples,
                           s.anisotropy);
}

bool isEnter(SDL_Keycode key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// A label on the left of the column, level with the control after it.
void rowLabel(int row, const char* text)
{
    ImGui::SetCursorPos(ImVec2(COLUMN_X, FIRST_ROW_Y + ROW_STEP * static_cast<float>(row)));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(COLUMN_X + LABEL_WIDTH);
}

// True when the viewer changed it; checked then holds the new state.
bool checkBox(int row, const char* label, const char* id, bool& checked, bool enabled = true)
{
    ImGui::BeginDisabled(!enabled);
    rowLabel(row, label);
    bool changed = ImGui::Checkbox(id, &checked);
    ImGui::EndDisabled();
    return changed;
}

void slider(int row, const char* label, const char* id, SetupDialogModel::Slider& slider)
{
    ImGui::BeginDisabled(!slider.enabled());
    rowLabel(row, label);
    int position = slider.position();
    ImGui::SetNextItemWidth(SLIDER_WIDTH);
    if (ImGui::SliderInt(id, &position, 0, 4, "", ImGuiSliderFlags_NoInput))
        slider.setPosition(position);
    ImGui::SameLine();
    ImGui::TextUnformatted(slider.label().c_str());
    ImGui::EndDisabled();
}

void applyStyle()
{
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(MARGIN, MARGIN);
    style.WindowBorderSize = 0.0f;
    style.FrameRounding = 3.0f;
    style.GrabRounding = 3.0f;
    style.PopupRounding = 3.0f;
    style.GrabMinSize = 12.0f;
    // A greyed-out row reads as one at a glance.
    style.DisabledAlpha = 0.4f;
}
}

SetupDialog::SetupDialog() = default;

SetupDialog::~SetupDialog()
{
    close();
}

bool SetupDialog::show(ApplicationSettings& record, const LaunchOptions& options)
{
    Log& log = Log::instance();
    log.begin("setup");
    bool run = true;
    if (isBatchMode()) {
        log.printf("Setup dialog not shown in batch mode: %s", NOT_SHOWN);
    } else if (options.windowed) {
        // A developer who sets the window on the command line is trying
        // something: the dialog would only ask again what the options say.
        log.printf("Setup dialog not shown, the command line sets the window: %s", NOT_SHOWN);
    } else if (options.offline()) {
        // A capture, stills or a benchmark render unattended, at their own size.
        log.printf("Setup dialog not shown for an offline run: %s", NOT_SHOWN);
    } else if (!open(record.title)) {
        close();
        log.printf("Setup dialog could not be shown: %s", NOT_SHOWN);
    } else {
        const std::vector<DisplayMode> modes = displayModes();
        SetupDialogModel model(record, modes);
        log.printf("Setup dialog lists %zu of %zu display modes", model.resolutions().size(), modes.size());
        runModal(model);
        close();
        record = model.record();
        run = model.result() == SetupDialogModel::Result::Run;
        if (!run)
            log.write("Setup cancelled by the viewer");
    }
    if (run)
        logSettings(record);
    log.end("setup");
    return run;
}

std::vector<DisplayMode> SetupDialog::displayModes()
{
    std::vector<DisplayMode> modes;
    SDL_DisplayMode mode;
    for (int i = 0; SDL_GetDisplayMode(0, i, &mode) == 0; ++i)
        modes.push_back({mode.w, mode.h, static_cast<int>(SDL_BITSPERPIXEL(mode.format))});
    return modes;
}

bool SetupDialog::open(const std::string& title)
{
    Log& log = Log::instance();
    // ImGui's GL loader, like GLEW, finds GL through GLX: the window lives on
    // X11, as the demo's does.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log.printf("SDL_InitSubSystem(SDL_INIT_VIDEO) failed: %s", SDL_GetError());
        return false;
    }
    videoStarted = true;

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                              WINDOW_HEIGHT, SDL_WINDOW_OPENGL);
    if (!window) {
        log.printf("SDL_CreateWindow failed: %s", SDL_GetError());
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        log.printf("SDL_GL_CreateContext failed: %s for 3.3", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imguiStarted = true;
    ImGuiIO& io = ImGui::GetIO();
    // The program writes log.txt and nothing else.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    applyStyle();
    if (!ImGui_ImplSDL2_InitForOpenGL(window, context) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        log.write("ImGui_ImplOpenGL3_Init failed");
        return false;
    }

    // The picture is a texture of the engine's loader; without GLEW or the
    // file the dialog goes on without it.
    glewExperimental = GL_TRUE;
    if (glewInit() == GLEW_OK)
        picture = PNGLoader().loadTexture(PICTURE);
    // Not raised by force: that would take the keyboard from whatever window
    // has it; a window manager gives a new window the focus itself.
    return true;
}

void SetupDialog::close()
{
    if (context)
        SDL_GL_MakeCurrent(window, context);
    picture.reset();
    if (imguiStarted) {
        // Each back end's shutdown is safe after a failed initialisation.
        if (ImGui::GetIO().BackendRendererUserData)
            ImGui_ImplOpenGL3_Shutdown();
        if (ImGui::GetIO().BackendPlatformUserData)
            ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        imguiStarted = false;
    }
    if (context) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }
}

void SetupDialog::runModal(SetupDialogModel& model)
{
    auto isOpen = [&model] { return model.result() == SetupDialogModel::Result::Open; };
    int framesToDraw = SETTLE_FRAMES;
    while (isOpen()) {
        SDL_Event event;
        bool got = framesToDraw > 0 ? SDL_PollEvent(&event) == 1 : SDL_WaitEventTimeout(&event, IDLE_WAIT_MS) == 1;
        while (got && isOpen()) {
            handleEvent(event, model);
            framesToDraw = SETTLE_FRAMES;
            got = SDL_PollEvent(&event) == 1;
        }
        if (isOpen() && framesToDraw > 0) {
            drawFrame(model);
            --framesToDraw;
        }
    }
}

// Enter runs and Escape cancels, as in any dialog, unless a drop-down list
// is open: then they choose in it or close it. Like Escape in the demo they
// act when released, and only after a press in the dialog: the release of the
// Enter that started the program in a terminal runs nothing.
void SetupDialog::handleEvent(const SDL_Event& event, SetupDialogModel& model)
{
    switch (event.type) {
    case SDL_QUIT:
        model.cancel();
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == SDL_GetWindowID(window)) {
            model.cancel();
            return;
        }
        break;
    case SDL_KEYDOWN:
        if (!popupOpen && isEnter(event.key.keysym.sym)) {
            enterPressed = true;
            return;
        }
        if (!popupOpen && event.key.keysym.sym == SDLK_ESCAPE) {
            escapePressed = true;
            return;
        }
        break;
    case SDL_KEYUP:
        if (enterPressed && isEnter(event.key.keysym.sym)) {
            model.run();
            return;
        }
        if (escapePressed && event.key.keysym.sym == SDLK_ESCAPE) {
            model.cancel();
            return;
        }
        break;
    default:
        break;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
}

void SetupDialog::drawFrame(SetupDialogModel& model)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##setup", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    drawPicture();
    drawControls(model);
    drawButtons(model);
    popupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::End();
    ImGui::Render();

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
}

void SetupDialog::drawPicture()
{
    ImGui::SetCursorPos(ImVec2(MARGIN, MARGIN));
    const ImVec2 size(PICTURE_WIDTH, PICTURE_HEIGHT);
    if (!picture) {
        ImVec2 corner = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(corner, ImVec2(corner.x + size.x, corner.y + size.y),
                                                  ImGui::GetColorU32(ImGuiCol_FrameBg));
        ImGui::Dummy(size);
        return;
    }
    // The engine's images keep their bottom row first.
    ImTextureID texture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(picture->handle()));
    ImGui::Image(texture, size, ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
}

void SetupDialog::drawControls(SetupDialogModel& model)
{
    ImGui::SetCursorPos(ImVec2(COLUMN_X, TITLE_Y));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_PlotHistogram]);
    ImGui::TextUnformatted(model.title().c_str());
    ImGui::PopStyleColor();
    const ImVec2 origin = ImGui::GetWindowPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(origin.x + COLUMN_X, origin.y + RULE_Y),
                                        ImVec2(origin.x + WINDOW_WIDTH - MARGIN, origin.y + RULE_Y),
                                        ImGui::GetColorU32(ImGuiCol_Separator));

    drawResolutionList(model);
    bool fullscreen = model.fullscreen();
    if (checkBox(1, "Fullscreen:", "##fullscreen", fullscreen))
        model.setFullscreen(fullscreen);
    bool alwaysOnTop = model.alwaysOnTop();
    if (checkBox(2, "Always on top:", "##alwaysontop", alwaysOnTop, model.alwaysOnTopEnabled()))
        model.setAlwaysOnTop(alwaysOnTop);
    bool vsync = model.vsync();
    if (checkBox(3, "Vertical sync:", "##vsync", vsync))
        model.setVsync(vsync);
    slider(4, "Multisampling:", "##multisampling", model.multisampling());
    slider(5, "Anisotropic:", "##anisotropic", model.anisotropy());
}

void SetupDialog::drawResolutionList(SetupDialogModel& model)
{
    rowLabel(0, "Resolution:");
    ImGui::SetNextItemWidth(CONTROL_WIDTH);
    // With nothing selected Run keeps the prepared size: the box says so.
    std::string preview = model.resolutionLabel(model.selection());
    if (model.selection() == SetupDialogModel::NO_SELECTION)
        preview = std::to_string(model.record().width) + " * " + std::to_string(model.record().height) + " (prepared)";
    if (!ImGui::BeginCombo("##resolution", preview.c_str(), ImGuiComboFlags_HeightLarge))
        return;
    for (int i = 0; i < static_cast<int>(model.resolutions().size()); ++i) {
        ImGui::PushID(i);
        const bool selected = i == model.selection();
        if (ImGui::Selectable(model.resolutionLabel(i).c_str(), selected))
            model.select(i);
        if (selected)
            ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void SetupDialog::drawButtons(SetupDialogModel& model)
{
    const float y = static_cast<float>(WINDOW_HEIGHT) - MARGIN - BUTTON_HEIGHT;
    const float cancelX = static_cast<float>(WINDOW_WIDTH) - MARGIN - BUTTON_WIDTH;
    ImGui::SetCursorPos(ImVec2(cancelX - BUTTON_GAP - BUTTON_WIDTH, y));
    if (ImGui::Button("Run", ImVec2(BUTTON_WIDTH, BUTTON_HEIGHT)))
        model.run();
    ImGui::SetCursorPos(ImVec2(cancelX, y));
    if (ImGui::Button("Cancel", ImVec2(BUTTON_WIDTH, BUTTON_HEIGHT)))
        model.cancel();
}

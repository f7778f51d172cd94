// Dear ImGui on SDL2 and OpenGL 3 for the live overlay.
#include "demo/LiveOverlay.h"

#include "core/Log.h"
#include "demo/LiveControls.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cmath>
#include <cstdio>

LiveOverlay::~LiveOverlay()
{
    // terminate() returns at once without a context, so destroying an overlay that never started
    // or was already terminated does nothing more.
    terminate();
}

std::string LiveOverlay::barText(float beat)
{
    // Negative beats count as beat 0 and fractions are dropped: beat -1.2 gives "bar 1, beat 1",
    // beat 16 gives "bar 5, beat 1".
    const int whole = static_cast<int>(std::floor(std::max(beat, 0.0f)));
    const int perBar = static_cast<int>(LiveControls::BEATS_PER_BAR);
    char text[48];
    std::snprintf(text, sizeof text, "bar %d, beat %d", whole / perBar + 1, whole % perBar + 1);
    return text;
}

bool LiveOverlay::initiate(SDL_Window* window, void* glContext)
{
    // Checks that the ImGui headers match the compiled library before a context is made.
    IMGUI_CHECKVERSION();
    context = ImGui::CreateContext();
    // The context is made current again in terminate() and draw(), so this overlay never draws
    // into another ImGui context.
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of the overlay is kept between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    // If the SDL backend fails, the OpenGL one is not tried; terminate() then shuts down only the
    // backends that set their user data.
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        Log::instance().write("The live overlay could not start Dear ImGui");
        terminate();
        return false;
    }
    return true;
}

void LiveOverlay::terminate()
{
    if (!context)
        return;
    ImGui::SetCurrentContext(context);
    // The renderer is shut down before the platform backend, the reverse of their start.
    if (ImGui::GetIO().BackendRendererUserData)
        ImGui_ImplOpenGL3_Shutdown();
    if (ImGui::GetIO().BackendPlatformUserData)
        ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    // Cleared so a second terminate() and any later draw() do nothing.
    context = nullptr;
}

void LiveOverlay::draw(const Facts& facts)
{
    // Without a context (never started, or initiate() failed) nothing is drawn.
    if (!context)
        return;
    ImGui::SetCurrentContext(context);
    // The backends start their frame before ImGui::NewFrame(), which uses what they gathered.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f));
    ImGui::SetNextWindowBgAlpha(0.6f);
    // The window is pinned top-left, sized to its text, takes no mouse or keyboard focus and saves
    // nothing.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
    ImGui::Begin("live", nullptr, flags);
    ImGui::Text("beat %.2f   %s%s", double(facts.beat), barText(facts.beat).c_str(), facts.paused ? "   PAUSED" : "");
    ImGui::Text("%.1f fps   %.2f ms a frame", facts.framesPerSecond, facts.frameMilliseconds);
    ImGui::Text("part: %s", facts.parts.empty() ? "none" : facts.parts.c_str());
    ImGui::Text("camera: %s", facts.camera.empty() ? "-" : facts.camera.c_str());
    // A shader error shows in red, wrapped at 560 pixels so a long compiler line stays on screen.
    if (!facts.shaderError.empty()) {
        ImGui::PushTextWrapPos(560.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.3f, 1.0f), "%s", facts.shaderError.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::TextDisabled("Space pause  Left/Right bar  Down/Up 8 bars  F5 reload  F1 hide");
    ImGui::End();
    // Render() only builds the draw lists; the OpenGL backend draws them into the current
    // framebuffer.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

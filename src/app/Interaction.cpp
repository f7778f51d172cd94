// Warning boxes through SDL, or log lines in batch mode.
#include "app/Interaction.h"

#include "core/Log.h"

#include <SDL2/SDL.h>

namespace {
// Read by showWarningBox and isBatchMode; false until setBatchMode is called.
bool batchMode = false;
const char* const CAPTION = "Brimwick";
}

void setBatchMode(bool batch)
{
    batchMode = batch;
}

bool isBatchMode()
{
    return batchMode;
}

void showWarningBox(const std::string& text)
{
    if (batchMode) {
        Log::instance().printf("Warning box \"%s\": %s", CAPTION, text.c_str());
        return;
    }
    // There is no parent window. When SDL cannot show the box, the text still reaches the log
    // along with SDL's error.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, CAPTION, text.c_str(), nullptr) != 0)
        Log::instance().printf("SDL_ShowSimpleMessageBox failed: %s (%s)", SDL_GetError(), text.c_str());
}

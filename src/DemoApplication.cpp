// The demo's frame: clear, draw, present.
#include "DemoApplication.h"

#include "app/KeyCodes.h"
#include "rend/ContextState.h"

DemoApplication::DemoApplication(const LaunchOptions& options)
    : launchOptions(options)
{
}

bool DemoApplication::onInitiate()
{
    // Parts are created only after content loads; a false from either makes start-up report
    // "Failed to load demo".
    return onCreateContent() && onCreateParts();
}

void DemoApplication::onTerminate()
{
}

void DemoApplication::onFrame()
{
    clearBackBuffer();
    swapBuffers();
}

void DemoApplication::onKeyUp(int keyCode, int)
{
    // quit posts a marked close event, so the loop stops before the next frame.
    if (keyCode == EngineKey::ESCAPE)
        quit();
}

void DemoApplication::onResize(int newWidth, int newHeight)
{
    // createWindow sends the drawable size here before onInitiate, so parts see a real client
    // size.
    width = newWidth;
    height = newHeight;
}

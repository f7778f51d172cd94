// The demo runtime on top of the platform layer: it owns the frame and the
// hooks every demo shares.
#pragma once

#include "app/ApplicationAdapter.h"
#include "app/LaunchOptions.h"

class DemoApplication : public ApplicationAdapter {
public:
    explicit DemoApplication(const LaunchOptions& options = {});
    ~DemoApplication() override = default;

    bool onSetup() override { return true; }
    bool onInitiate() override;
    void onTerminate() override;
    void onFrame() override;
    void onKeyUp(int keyCode, int repeat) override;
    void onResize(int width, int height) override;

    virtual bool onCreateContent() { return true; }
    virtual bool onCreateParts() = 0;

    int clientWidth() const { return width; }
    int clientHeight() const { return height; }

protected:
    LaunchOptions launchOptions;
    int width = 0;
    int height = 0;
};

// Abstract root of the application chain: the program's whole run and the
// event hooks a platform layer delivers.
#pragma once

#include "app/ApplicationSettings.h"

#include <string>

class Application {
public:
    // Creates the log singleton and opens "log.txt", truncating it.
    Application();
    // Closes "log.txt" and deletes the log singleton.
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual bool run() = 0;
    virtual bool startUp() = 0;
    virtual void shutDown() = 0;
    virtual bool processMessages() = 0;
    virtual void swapBuffers() = 0;
    virtual void quit() = 0;
    virtual void* getWindowHandle() = 0;

    virtual bool onSetup() = 0;
    virtual bool onInitiate() = 0;
    virtual void onTerminate() = 0;
    virtual void onFrame() = 0;
    virtual void onMouseMove(int x, int y) = 0;
    virtual void onMouseDown(int x, int y, int button) = 0;
    virtual void onMouseUp(int x, int y, int button) = 0;
    virtual void onKeyDown(int keyCode, int repeat) = 0;
    virtual void onKeyUp(int keyCode, int repeat) = 0;
    virtual void onActivate() = 0;
    virtual void onDeactivate() = 0;
    virtual void onResize(int width, int height) = 0;

    const ApplicationSettings& settings() const { return applicationSettings; }

    // Why the run did not start, for the person who started the program;
    // empty after a good start or a cancelled setup.
    const std::string& startUpFailure() const { return failureReason; }
    // The program's exit code: 0 after a good start or a cancelled setup, 1
    // after a failed start, 2 when the demo refused what the command line
    // asked for.
    int exitCode() const { return failureCode; }

protected:
    // The first failure set stands; a later one (a caller on the way up)
    // changes nothing.
    void setStartUpFailure(const std::string& reason, int code = 1);

    ApplicationSettings applicationSettings;

private:
    std::string failureReason;
    int failureCode = 0;
};

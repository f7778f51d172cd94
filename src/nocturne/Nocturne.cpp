// The demo's settings and timeline.
#include "nocturne/Nocturne.h"

#include "app/SetupDialog.h"
#include "nocturne/GeneratedTextures.h"
#include "nocturne/Spireholm.h"

Nocturne::Nocturne(const LaunchOptions& options)
    : DemoApplication(options)
{
}

ApplicationSettings Nocturne::demoSettings()
{
    // The record starts from its defaults; only the fields the demo cares about are set below.
    ApplicationSettings settings;
    settings.title = "Marrowlake / Osterhume";
    settings.width = 1280;
    settings.height = 720;
    settings.samples = 1;
    settings.anisotropy = 1;
    settings.glVersion = 3;
    settings.fullscreen = true;
    settings.vsync = true;
    settings.srgb = false;
    return settings;
}

// The record is copied whatever closed the dialog; only Run starts the demo.
bool Nocturne::onSetup()
{
    ApplicationSettings record = demoSettings();
    // The dialog may change both the record and the launch options before they are applied.
    bool run = SetupDialog().show(record, launchOptions);
    applicationSettings = record;
    applyWindowOptions(launchOptions, applicationSettings);
    // The sampler anisotropy is kept as a float, read after the launch options have been applied.
    anisotropyLevel = static_cast<float>(applicationSettings.anisotropy);
    return run;
}

bool Nocturne::onCreateContent()
{
    // The folder ends in a slash because the gradient paths are made by appending names to it.
    return GeneratedTextures::createAll("data/");
}

bool Nocturne::onCreateParts()
{
    // The part plays from beat 0 to beat 312, the bounds set beside the class.
    addPart(new Spireholm(*this), SPIREHOLM_START_BEAT, SPIREHOLM_END_BEAT, "Spireholm");
    return true;
}

// The demo's settings and timeline.
#include "nocturne/Nocturne.h"

#include "nocturne/GeneratedTextures.h"
#include "nocturne/PulsePart.h"

Nocturne::Nocturne(const LaunchOptions& options)
    : DemoApplication(options)
{
}

ApplicationSettings Nocturne::demoSettings()
{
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

bool Nocturne::onSetup()
{
    applicationSettings = demoSettings();
    if (launchOptions.windowed)
        applicationSettings.fullscreen = false;
    if (launchOptions.size) {
        applicationSettings.width = launchOptions.size->width;
        applicationSettings.height = launchOptions.size->height;
    }
    anisotropyLevel = static_cast<float>(applicationSettings.anisotropy);
    return true;
}

bool Nocturne::onCreateContent()
{
    return GeneratedTextures::createAll("data/");
}

bool Nocturne::onCreateParts()
{
    addPart(new PulsePart(*this), 0.0f, INTRO_END_BEAT, "Pulse");
    return true;
}

// The concrete demo: its display settings and its parts.
#pragma once

#include "demo/DemoApplication.h"

class Nocturne : public DemoApplication {
public:
    explicit Nocturne(const LaunchOptions& options = {});

    bool onSetup() override;
    // Generates the textures the effects sample (gradients from "data/").
    bool onCreateContent() override;
    bool onCreateParts() override;

    // The main part plays from the first beat to the end of the song.
    static constexpr float SPIREHOLM_START_BEAT = 0.0f;
    static constexpr float SPIREHOLM_END_BEAT = 312.0f;

    // The demo's choices written over the record defaults.
    static ApplicationSettings demoSettings();
};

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

    // Where the timeline ends while the pulsing sky is its only part.
    static constexpr float INTRO_END_BEAT = 64.0f;

    // The demo's choices written over the record defaults.
    static ApplicationSettings demoSettings();
};

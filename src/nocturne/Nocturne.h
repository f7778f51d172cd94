// The concrete demo: its display settings and its parts.
#pragma once

#include "DemoApplication.h"

class Nocturne : public DemoApplication {
public:
    explicit Nocturne(const LaunchOptions& options = {});

    bool onSetup() override;
    bool onCreateParts() override;

    // The demo's choices written over the record defaults.
    static ApplicationSettings demoSettings();
};

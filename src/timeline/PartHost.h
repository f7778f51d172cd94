// What a part may ask of the application that plays it. Parts see this
// small interface, never the application itself; content they find by name
// in the registries.
#pragma once

class PartHost {
public:
    virtual ~PartHost() = default;

    // The back buffer's size in pixels: the window's client area, which the
    // last pass of a frame draws into.
    virtual int clientWidth() const = 0;
    virtual int clientHeight() const = 0;
};

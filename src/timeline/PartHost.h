// What a part may ask of the application that plays it. Parts see this
// small interface, never the application itself; content they find by name
// in the registries.
#pragma once

#include <string>

class PartHost {
public:
    virtual ~PartHost() = default;

    // The back buffer's size in pixels: the window's client area, which the
    // last pass of a frame draws into.
    virtual int clientWidth() const = 0;
    virtual int clientHeight() const = 0;

    // The camera a part looks through now, by name, for the live overlay; a
    // part without cameras never tells.
    virtual void showCamera(const std::string& name) { (void)name; }
};

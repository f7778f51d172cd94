// Base of every file reader of the rendering layer: the extensions it accepts.
#pragma once

#include "core/Object.h"

#include <string>

class Loader : public Object {
public:
    // The list is a run of entries, each ended by a colon ("png:PNG"); text
    // after the last colon is not an entry.
    explicit Loader(std::string extensions) : extensions(std::move(extensions)) {}

    // True when the text after the file name's last "." equals one entry of
    // the list, exactly and case-sensitively. A name without "." is refused.
    bool accepts(const std::string& fileName) const;

    const std::string& extensionList() const { return extensions; }

private:
    std::string extensions;
};

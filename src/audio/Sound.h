// Root of the sounds the sound device creates; a song is the one kind.
#pragma once

#include "core/Object.h"

class Sound : public Object {
public:
    ~Sound() override = default;

protected:
    Sound() = default;
};

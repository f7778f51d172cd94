// The textures of one pass and the sampler units they go to; the device
// binds and unbinds them together.
#pragma once

#include "core/Object.h"
#include "rend/Texture.h"

#include <vector>

class SamplerSet : public Object {
public:
    struct Entry {
        Ref<Texture> texture;
        int unit;
    };

    void add(const Ref<Texture>& texture, int unit) { list.push_back(Entry{texture, unit}); }
    const std::vector<Entry>& entries() const { return list; }

private:
    std::vector<Entry> list;
};

// Process-wide registries of named content: textures (render buffers too),
// framebuffers, programs and meshes. The first registration of a name wins.
#pragma once

#include "core/Object.h"

#include <string>
#include <unordered_map>

template <class T>
class Registry {
public:
    // Keeps the first object registered under a name; textures and meshes
    // learn their name from it.
    void add(const std::string& name, const Ref<T>& object)
    {
        if (!object || entries.count(name))
            return;
        if constexpr (requires(T& named) { named.setName(name); })
            object->setName(name);
        entries.emplace(name, object);
    }

    // The object, or null when the name is absent.
    T* find(const std::string& name) const
    {
        auto entry = entries.find(name);
        return entry == entries.end() ? nullptr : entry->second.get();
    }

    void remove(const std::string& name) { entries.erase(name); }
    void clear() { entries.clear(); }
    size_t size() const { return entries.size(); }
    // Every name with its object, in no particular order.
    const std::unordered_map<std::string, Ref<T>>& all() const { return entries; }

private:
    std::unordered_map<std::string, Ref<T>> entries;
};

class Texture;
class Framebuffer;
class Program;
class Mesh;

Registry<Texture>& textureRegistry();
Registry<Framebuffer>& framebufferRegistry();
Registry<Program>& programRegistry();
Registry<Mesh>& meshRegistry();

// Empties the registries in the order textures, framebuffers, programs, meshes.
void clearRegistries();

// The picture shown, fading in and out, while the content loads.
#pragma once

#include "core/Object.h"

#include <string>

class Device;
class Program;
class SamplerSet;
class VertexArrayObject;
class VertexBuffer;

class LoadingScreen : public Object {
public:
    LoadingScreen();
    // Also takes "loading.jpg" and "loading" out of the registries.
    ~LoadingScreen() override;

    // Loads "loading.jpg", "loading.vs" and "loading.fs" from the folder;
    // false when the picture or the program cannot be made.
    bool initiate(const std::string& folder = "data/loading/");
    // Draws the picture with its colour scaled by the opacity.
    void render(Device& device, float opacity);

private:
    Ref<Program> program;
    Ref<SamplerSet> samplerSet;
    Ref<VertexBuffer> vertexBuffer;
    Ref<VertexArrayObject> vertexArray;
};

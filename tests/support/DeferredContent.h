// What the deferred renderer's tests and benchmarks draw with: the render
// targets and programs of data/demo.xml, loaded through the content
// loader at a chosen size; meshes with tangent frames; small textures; and
// the lit picture read back for checking and viewing.
#pragma once

#include "core/Object.h"
#include "rend/Image.h"
#include "rend/Mesh.h"
#include "rend/Program.h"
#include "rend/Texture.h"
#include "scene/Node.h"

#include "TestLog.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class DeferredContent {
public:
    // Loads the framebuffers section of the project's data/demo.xml and its
    // "deferred/" programs (and "post/" ones with the post chain), with
    // "screen" meaning width x height, into the process-wide registries (the
    // loader wants a song: a short one is written for it). A GL context must
    // be current.
    DeferredContent(const std::string& sourceFolder, int width, int height, bool withPostChain = false);
    // Empties the registries.
    ~DeferredContent();
    DeferredContent(const DeferredContent&) = delete;
    DeferredContent& operator=(const DeferredContent&) = delete;

    bool loaded() const { return ok; }

private:
    TempDir folder;
    bool ok = false;
};

struct MeshVertex {
    float position[3];
    float normal[3];
    // xyz along the texture's u, w the handedness of v.
    float tangent[4];
    float uv[2];
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;

    // A parallelogram from corner along edgeU and edgeV, facing edgeU x edgeV,
    // its texture repeated uvScale times across.
    void addQuad(const std::array<float, 3>& corner, const std::array<float, 3>& edgeU,
                 const std::array<float, 3>& edgeV, float uvScale = 1.0f);
    // An axis-aligned box, faces outward.
    void addBox(const std::array<float, 3>& centre, const std::array<float, 3>& halfSize);
};

// A mesh of one bin (triangles) with 32-bit indices.
Ref<Mesh> uploadMesh(const MeshData& data);

// material (program and the "diffuse", "specular" and "bump" textures) ->
// vertex array of the mesh for that program -> one sub-model of all of it.
Ref<Node> texturedModel(const Ref<Program>& program, const Ref<Mesh>& mesh, const Ref<Texture>& diffuse,
                        const Ref<Texture>& specular, const Ref<Texture>& bump);

// An RGBA 8-bit texture filled by texel(x, y), mipmapped, repeating.
Ref<Texture> makeTexture(int width, int height, const std::function<std::array<uint8_t, 4>(int, int)>& texel);

// Level 0 of a texture as RGBA floats, bottom row first.
std::vector<float> readTexture(const Texture& texture);

// High dynamic range to 8-bit RGB for viewing: x / (1 + x), then gamma 2.2.
Image toneMapped(const std::vector<float>& rgba, int width, int height);

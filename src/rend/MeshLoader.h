// The family of loaders that read mesh files into GPU meshes or CPU copies.
#pragma once

#include "rend/Loader.h"
#include "rend/Mesh.h"
#include "rend/SoftwareMesh.h"

#include <string>

class MeshLoader : public Loader {
public:
    explicit MeshLoader(std::string extensions) : Loader(std::move(extensions)) {}

    // Null when the file cannot be opened (silently) or is malformed (logged).
    virtual Ref<Mesh> loadMesh(const std::string& fileName) = 0;
    virtual Ref<SoftwareMesh> loadSoftwareMesh(const std::string& fileName) = 0;
};

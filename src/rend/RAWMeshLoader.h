// Reads the engine's binary mesh files, plain (.rmsh) or gzip-compressed (.rmzh).
#pragma once

#include "rend/MeshFile.h"
#include "rend/MeshLoader.h"

#include <istream>
#include <memory>
#include <string>

class RAWMeshLoader : public MeshLoader {
public:
    // Accepts the extensions "rmsh" and "rmzh".
    RAWMeshLoader() : MeshLoader("rmsh:rmzh") {}

    // A GPU mesh: vertex buffer, index buffer and index bins. Needs a current GL context.
    Ref<Mesh> loadMesh(const std::string& fileName) override;
    Ref<Mesh> loadMesh(std::istream& stream);
    // A CPU copy with per-triangle planes; needs no GL.
    Ref<SoftwareMesh> loadSoftwareMesh(const std::string& fileName) override;
    Ref<SoftwareMesh> loadSoftwareMesh(std::istream& stream);

    // A name holding ".rmzh" anywhere is read through gzip.
    static bool isCompressedName(const std::string& fileName);
    // The stream a file name is read through; null when it cannot be opened.
    static std::unique_ptr<std::istream> openStream(const std::string& fileName);

    // The GPU objects of a checked file; the vertex and index blocks are uploaded as stored.
    static Ref<Mesh> createMesh(const MeshFile& file);
    static Ref<SoftwareMesh> createSoftwareMesh(const MeshFile& file);
};

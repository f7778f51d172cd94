// Content for the deferred renderer's tests and benchmarks.
#include "DeferredContent.h"

#include "audio/AudioEncoder.h"
#include "audio/AudioSynth.h"
#include "audio/SoundDevice.h"
#include "content/ContentLoader.h"
#include "content/Registry.h"
#include "rend/BufferObject.h"
#include "rend/Texture2D.h"
#include "rend/VertexArrayObject.h"
#include "scene/MaterialBuilder.h"
#include "scene/SubModel.h"
#include "scene/VAOModel.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The description the loader reads: a short song, every render target of
// the project's description and its programs whose names start with one of
// the prefixes.
bool writeDescription(const std::string& projectDescription, const std::vector<std::string>& prefixes,
                      const std::filesystem::path& target)
{
    // Returns false, and writes nothing, when the project description does not load or has no demo
    // element with both a framebuffers and a shaders section.
    TiXmlDocument project;
    if (!project.LoadFile(projectDescription.c_str()))
        return false;
    const TiXmlElement* demo = project.FirstChildElement("demo");
    const TiXmlElement* framebuffers = demo ? demo->FirstChildElement("framebuffers") : nullptr;
    const TiXmlElement* shaders = demo ? demo->FirstChildElement("shaders") : nullptr;
    if (!framebuffers || !shaders)
        return false;

    TiXmlDocument description;
    TiXmlElement root("demo");
    TiXmlElement song("song");
    song.SetAttribute("file", "music/song.wav");
    song.SetAttribute("bpm", "120");
    root.InsertEndChild(song);
    // TinyXML's InsertEndChild inserts a copy, so the render targets are taken from the project
    // description unchanged.
    root.InsertEndChild(*framebuffers);
    TiXmlElement programs("shaders");
    for (const TiXmlElement* program = shaders->FirstChildElement("program"); program;
         program = program->NextSiblingElement("program")) {
        const char* name = program->Attribute("name");
        // strncmp over the prefix's length is a prefix test: "deferred/light" matches "deferred/".
        // A program with no name attribute is never copied.
        for (const std::string& prefix : prefixes)
            if (name && std::strncmp(name, prefix.c_str(), prefix.size()) == 0)
                programs.InsertEndChild(*program);
    }
    root.InsertEndChild(programs);
    // The textures and models sections are written empty, so the loaded content is only the song,
    // the render targets and the chosen programs.
    root.InsertEndChild(TiXmlElement("textures"));
    root.InsertEndChild(TiXmlElement("models"));
    description.InsertEndChild(root);
    // A failed write returns false, which the constructor treats like a failed load.
    return description.SaveFile(target.string().c_str());
}

// Right-handed cross product, e.g. (1,0,0) x (0,1,0) gives (0,0,1).
void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Divides each component by the Euclidean length, so (3,0,4) becomes (0.6,0,0.8).
void normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

} // namespace

DeferredContent::DeferredContent(const std::string& sourceFolder, int width, int height, bool withPostChain)
{
    // "deferred/" programs are always loaded; "post/" ones are added only for the post chain.
    std::vector<std::string> prefixes = {"deferred/"};
    if (withPostChain)
        prefixes.push_back("post/");
    namespace fs = std::filesystem;
    // The data folder is built under this object's temporary folder, next to the written
    // description and song.
    const fs::path data = folder / "data";
    fs::create_directories(data / "music");
    // The shaders are linked, not copied, so the loader compiles the project's own sources.
    // std::filesystem throws if the link cannot be made.
    fs::create_directory_symlink(fs::path(sourceFolder) / "data" / "shaders", data / "shaders");
    // If the song or the description cannot be written, the constructor returns early and ok stays
    // false, so loaded() reports the failure.
    if (!writeBytes((data / "music/song.wav").string(), encodeWave(synthesizeTone(440.0, 0.1, 44100), 2, 44100)) ||
        !writeDescription(sourceFolder + "/data/demo.xml", prefixes, data / "demo.xml"))
        return;

    // Machines without a sound card play on the silent output.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The sound device has to initialise before loading because the environment hands it to the
    // loader; if it fails, ok stays false.
    Ref<SoundDevice> sound(new SoundDevice());
    if (!sound->initialise())
        return;
    ContentLoader::Environment environment;
    environment.width = width;
    environment.height = height;
    environment.soundDevice = sound.get();
    // Appending an empty element gives a trailing separator, e.g. "/tmp/x/data/", so names can be
    // joined directly onto the folder.
    environment.dataFolder = (data / "").string();
    ContentLoader loader(environment);
    // ok is set only here, to the loader's result.
    ok = loader.load((data / "demo.xml").string());
}

DeferredContent::~DeferredContent()
{
    // The registries are process-wide, so emptying them keeps one test's render targets and
    // programs out of the next.
    clearRegistries();
}

void MeshData::addQuad(const std::array<float, 3>& corner, const std::array<float, 3>& edgeU,
                       const std::array<float, 3>& edgeV, float uvScale)
{
    // The normal is edgeU x edgeV, normalised. The tangent is edgeU, normalised, with w = 1.
    float normal[3];
    cross(edgeU.data(), edgeV.data(), normal);
    normalise(normal);
    float tangent[3] = {edgeU[0], edgeU[1], edgeU[2]};
    normalise(tangent);
    // Indices are offset past the vertices already present, e.g. the second face of a box gets 4
    // to 7.
    const uint32_t first = static_cast<uint32_t>(vertices.size());
    // Vertices go in the order (u,v) = (0,0), (1,0), (0,1), (1,1): corner, corner+U, corner+V,
    // corner+U+V.
    for (int v = 0; v < 2; ++v) {
        for (int u = 0; u < 2; ++u) {
            MeshVertex vertex{};
            for (int i = 0; i < 3; ++i) {
                vertex.position[i] = corner[size_t(i)] + edgeU[size_t(i)] * float(u) + edgeV[size_t(i)] * float(v);
                vertex.normal[i] = normal[i];
                vertex.tangent[i] = tangent[i];
            }
            vertex.tangent[3] = 1.0f;
            vertex.uv[0] = float(u) * uvScale;
            vertex.uv[1] = float(v) * uvScale;
            vertices.push_back(vertex);
        }
    }
    // Triangles 0-1-3 and 0-3-2 wind counter-clockwise seen from the normal's side, e.g. corner,
    // +U, +U+V gives U x (U+V) = U x V.
    for (uint32_t index : {0u, 1u, 3u, 0u, 3u, 2u})
        indices.push_back(first + index);
}

void MeshData::addBox(const std::array<float, 3>& centre, const std::array<float, 3>& half)
{
    // Each face starts at a box corner with edges twice the half-size. For the front face,
    // (2x,0,0) x (0,2y,0) = (0,0,4xy), pointing along +z. A box adds 24 vertices and 36 indices.
    const float x = half[0], y = half[1], z = half[2];
    auto at = [&](float dx, float dy, float dz) {
        return std::array<float, 3>{centre[0] + dx, centre[1] + dy, centre[2] + dz};
    };
    addQuad(at(-x, -y, z), {2 * x, 0, 0}, {0, 2 * y, 0});   // front (+z)
    addQuad(at(x, -y, -z), {-2 * x, 0, 0}, {0, 2 * y, 0});  // back
    addQuad(at(x, -y, z), {0, 0, -2 * z}, {0, 2 * y, 0});   // right (+x)
    addQuad(at(-x, -y, -z), {0, 0, 2 * z}, {0, 2 * y, 0});  // left
    addQuad(at(-x, y, z), {2 * x, 0, 0}, {0, 0, -2 * z});   // top (+y)
    addQuad(at(-x, -y, -z), {2 * x, 0, 0}, {0, 0, 2 * z});  // bottom
}

Ref<Mesh> uploadMesh(const MeshData& data)
{
    // The stride and the attribute offsets come from MeshVertex's layout, so the two must change
    // together.
    Ref<VertexBuffer> vertices(new VertexBuffer());
    vertices->setStride(sizeof(MeshVertex));
    vertices->addAttribute(VertexBuffer::POSITION, offsetof(MeshVertex, position), 3);
    vertices->addAttribute(VertexBuffer::NORMAL, offsetof(MeshVertex, normal), 3);
    vertices->addAttribute(VertexBuffer::TANGENT, offsetof(MeshVertex, tangent), 4);
    vertices->addAttribute(VertexBuffer::TEXCOORD, offsetof(MeshVertex, uv), 2);
    vertices->create();
    vertices->bind();
    vertices->bufferData(3, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)), data.vertices.data());
    vertices->unbind();

    Ref<IndexBuffer> indices(new IndexBuffer(4));
    indices->create();
    indices->bind();
    indices->bufferData(3, GLsizeiptr(data.indices.size() * sizeof(uint32_t)), data.indices.data());
    indices->unbind();

    Ref<Mesh> mesh(new Mesh());
    mesh->setVertexBuffer(vertices);
    mesh->setIndexBuffer(indices);
    IndexBin bin;
    bin.indexCount = uint32_t(data.indices.size());
    // highestVertex is the last vertex index, e.g. 23 for one box, and 0 for an empty mesh. The
    // single bin covers every index.
    bin.highestVertex = data.vertices.empty() ? 0 : uint32_t(data.vertices.size() - 1);
    mesh->setIndexBins({bin});
    return mesh;
}

Ref<Node> texturedModel(const Ref<Program>& program, const Ref<Mesh>& mesh, const Ref<Texture>& diffuse,
                        const Ref<Texture>& specular, const Ref<Texture>& bump)
{
    // The node chain is material, then a vertex array built for this program so its attribute
    // locations match, then a sub-model of bin 0. The material is returned as the root.
    MaterialBuilder builder;
    builder.begin(true, false);
    builder.setProgram(program);
    builder.samplers().addTexture("diffuse", diffuse);
    builder.samplers().addTexture("specular", specular);
    builder.samplers().addTexture("bump", bump);
    Ref<Material> material = builder.build();
    Ref<VAOModel> model(new VAOModel(VertexArrayObjectBuilder::buildVertexArrayObject(
        program.get(), mesh->vertexBuffer().get(), mesh->indexBuffer().get())));
    Node::insertChild(material.get(), model.get());
    Ref<SubModel> part(new SubModel(mesh->bins()[0], 1));
    Node::insertChild(model.get(), part.get());
    return material;
}

Ref<Texture> makeTexture(int width, int height, const std::function<std::array<uint8_t, 4>(int, int)>& texel)
{
    // Texels are asked for row by row. Texel (x,y) lands at byte (y*width + x)*4, e.g. (1,2) in a
    // 4-wide texture at byte 36.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 4> value = texel(x, y);
            std::memcpy(&pixels[(size_t(y) * size_t(width) + size_t(x)) * 4], value.data(), 4);
        }
    Ref<Texture2D> texture(new Texture2D());
    texture->create(width, height, FormatRGBA8888);
    texture->bind();
    texture->uploadData(pixels.data());
    // Repeat wrapping and trilinear filtering apply after the upload. The mipmaps are built from
    // level 0 last.
    TextureState state = texture->state();
    state.magFilter = FilterLinear;
    state.minFilter = FilterLinearMipmapLinear;
    state.wrapS = state.wrapT = WrapRepeat;
    texture->setTextureState(state);
    texture->generateMipMaps();
    texture->unbind();
    return Ref<Texture>(texture.get());
}

std::vector<float> readTexture(const Texture& texture)
{
    // Reads only through the GL_TEXTURE_2D target and leaves that target unbound afterwards.
    std::vector<float> rgba(size_t(texture.width()) * size_t(texture.height()) * 4);
    glBindTexture(GL_TEXTURE_2D, texture.handle());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return rgba;
}

Image toneMapped(const std::vector<float>& rgba, int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.components = 3;
    image.format = Image::FORMAT_RGB_888;
    image.pixels.reset(static_cast<uint8_t*>(std::malloc(image.byteCount())));
    // rgba must hold width*height*4 floats. Alpha is dropped.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        for (size_t c = 0; c < 3; ++c) {
            // Negative values count as 0. For example, 1.0 maps to 0.5^(1/2.2) ≈ 0.730, which
            // gives 186, and very large values approach 255.
            const float value = std::max(rgba[i * 4 + c], 0.0f);
            const float mapped = std::pow(value / (1.0f + value), 1.0f / 2.2f);
            image.pixels[i * 3 + c] = uint8_t(std::lround(mapped * 255.0f));
        }
    return image;
}

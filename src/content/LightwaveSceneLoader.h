// Reads a LightWave scene file (plain or gzip-compressed) into a flat list
// of items with their envelopes, and builds camera and light nodes from it.
#pragma once

#include "core/Object.h"
#include "content/Registry.h"
#include "rend/Texture.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/SceneItem.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LightwaveSceneLoader : public Object {
public:
    // Every key time read is multiplied by timeRate / 60 (the demo counts in
    // beats: 160 per minute).
    explicit LightwaveSceneLoader(float timeRate);

    // Reads the whole file. A missing file or a wrong header gives false
    // silently; a decompression error is logged and gives false. On failure
    // the item list is empty.
    bool open(const std::string& path);

    // A camera for every camera item, in item order, driven by its channels
    // 0-5, appended to cameras and to root's sibling chain.
    void createCameras(const Ref<Node>& root, std::vector<Ref<Camera>>& cameras, float fov, float nearPlane,
                       float farPlane);
    // A light for every top-level light item of a type the renderer draws,
    // appended to root's sibling chain. Returns the number built.
    int createLights(const Ref<Node>& root);
    // Fills node's transform with the item's pivot and channel values at time
    // 0 and attaches controllers for its animated channel groups.
    void setupNode(Node& node, const SceneItem& item) const;

    // Where projector lights find the image their item names; without one
    // they use the default projector texture.
    void setTextureRegistry(const Registry<Texture>* registry) { textures = registry; }

    const std::vector<SceneItem>& items() const { return sceneItems; }
    const std::map<uint32_t, int>& ids() const { return idMap; }
    float timeRate() const { return rate; }

    // Used by projector lights whose image is not in the registry.
    Ref<Texture> defaultProjectorTexture;
    // Used by lights of type 6.
    Ref<Texture> secondProjectorTexture;

private:
    class LineReader;

    bool readItems(LineReader& reader);
    void processLine(LineReader& reader, const std::string& line);
    SceneItem& newItem(int kind, uint32_t id, const std::string& name, const std::string& line);
    Ref<Envelope> readEnvelope(LineReader& reader);
    std::string readProjectorImage(LineReader& reader);
    void linkItems();

    std::vector<SceneItem> sceneItems;
    std::map<uint32_t, int> idMap;
    float rate;
    const Registry<Texture>* textures = nullptr;
    SceneItem* currentItem();
    int current = -1;
};

// Fuzz target: the LightWave scene reader on a file holding the input (plain
// or gzip, as the reader sees files), then the nodes built from it, updated.
#include "content/LightwaveSceneLoader.h"

#include "scene/Group.h"
#include "scene/Scene.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzz_scene_reader_" + std::to_string(getpid()) + ".lws";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    Ref<LightwaveSceneLoader> loader(new LightwaveSceneLoader(160.0f));
    if (loader->open(path)) {
        Ref<Node> root(new Group());
        std::vector<Ref<Camera>> cameras;
        loader->createCameras(root, cameras, 45.0f, 0.25f, 256.0f);
        loader->createLights(root);
        for (const SceneItem& item : loader->items()) {
            Ref<Node> node(new Group());
            loader->setupNode(*node, item);
            Node::addSibling(root.get(), node.get(), true);
        }
        Scene scene(root);
        scene.cacheTransforms();
        for (float time : {-3.0f, 0.0f, 1.5f, 40.0f}) {
            scene.time = time;
            scene.update();
        }
    }
    std::remove(path.c_str());
    return 0;
}

// Reads the content description ("data/demo.xml") into the named registries:
// the song, render targets, programs, image textures and meshes, in that order.
#pragma once

#include "core/Object.h"
#include "rend/DriverFacts.h"

#include <string>

class Song;
class SoundDevice;
class TiXmlElement;

class ContentLoader {
public:
    // What the description depends on from the running application.
    struct Environment {
        int width = 0;  // "screen" for render-target sizes
        int height = 0;
        float anisotropy = 1.0f;    // the viewer's anisotropy level
        float maxAnisotropy = 1.0f; // the device's maximum
        // The device's: the vendor decides whether program samplers are
        // attached, the largest texture how large a picture may be.
        DriverFacts driver;
        SoundDevice* soundDevice = nullptr;
        // Folder prefix of everything the description names ("data/").
        std::string dataFolder = "data/";
    };

    explicit ContentLoader(const Environment& environment);
    ~ContentLoader();

    // Loads the whole description inside the log section "content". Every
    // failure writes its message and returns false; what was registered
    // before it stays registered.
    bool load(const std::string& path);

    // The song element's results.
    const Ref<Song>& song() const { return loadedSong; }
    float loopStart() const { return start; }
    float loopEnd() const { return stop; }
    bool looping() const { return loop; }

private:
    // The name, size and format every render target has.
    struct RenderTarget {
        const char* name = nullptr;
        int width = 0;
        int height = 0;
        int format = 0;
    };
    // False after "Missing attributes in <kind> <name>" or "Invalid ...".
    bool readRenderTarget(const TiXmlElement& element, const char* kind, RenderTarget& target) const;

    bool loadDocument(const std::string& path);
    bool loadSong(const TiXmlElement& demo);
    bool loadRenderTargets(const TiXmlElement& demo);
    bool loadRenderTexture(const TiXmlElement& element, bool cube);
    bool loadRenderBuffer(const TiXmlElement& element);
    bool loadFramebuffer(const TiXmlElement& element);
    bool loadPrograms(const TiXmlElement& demo);
    bool loadProgram(const TiXmlElement& element);
    bool loadImages(const TiXmlElement& demo);
    bool loadImage(const TiXmlElement& element);
    bool loadMeshes(const TiXmlElement& demo);

    Environment environment;
    Ref<Song> loadedSong;
    float start = 0.0f;
    float stop = -1.0f;
    bool loop = false;
};

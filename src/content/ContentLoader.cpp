// The content description's reader: one function per section and element,
// each writing its own message on failure.
#include "content/ContentLoader.h"

#include "audio/Song.h"
#include "audio/SoundDevice.h"
#include "core/Log.h"
#include "content/Registry.h"
#include "rend/ContextState.h"
#include "rend/Framebuffer.h"
#include "rend/JPEGLoader.h"
#include "rend/Mesh.h"
#include "rend/PNGLoader.h"
#include "rend/Program.h"
#include "rend/RAWMeshLoader.h"
#include "rend/RenderBuffer.h"
#include "rend/ShaderLoader.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"
#include "rend/Texture3D.h"
#include "rend/TextureCube.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {
// The GL checks made for the loader carry the name it has always been
// reported under.
const char* const LOADER_CHECK = "DemoApplication::loadContentFromXML";

// Turns a missing attribute into an empty string, so log printf never gets a null for %s.
const char* text(const char* value)
{
    return value ? value : "";
}

// Only the exact lowercase "yes" counts; "Yes", "true" and an absent attribute are all false.
bool isYes(const char* value)
{
    return value && std::strcmp(value, "yes") == 0;
}

// A render-target size: a number, "screen", or "screen/N" (integer division;
// without a readable N, or with N = 0, the size is not divided). Anything
// unreadable leaves the size it started from.
void parseSize(const char* value, int screen, int& size)
{
    if (std::strncmp(value, "screen", 6) == 0) {
        size = screen;
        int divisor = 0;
        // With a screen of 1920: "screen/4" gives 480, while "screen/0", "screen/x" and
        // "screenfoo" all give 1920.
        if (value[6] == '/' && std::sscanf(value + 7, "%d", &divisor) == 1 && divisor != 0)
            size = screen / divisor;
        return;
    }
    // sscanf stops at the first non-digit, so "256px" reads as 256, and "abc" leaves size as the
    // caller set it.
    std::sscanf(value, "%d", &size);
}

// The fields of a filtering or wrap element that are present.
void applyFiltering(const TiXmlElement& filtering, TextureState& state)
{
    findTextureFilters(filtering.Attribute("mag"), filtering.Attribute("min"), state.magFilter, state.minFilter);
}

// The attribute names are passed in, so a caller chooses which names the wrap element uses.
void applyWrap(const TiXmlElement& wrap, const char* s, const char* t, const char* r, TextureState& state)
{
    findTextureWraps(wrap.Attribute(s), wrap.Attribute(t), wrap.Attribute(r), state.wrapS, state.wrapT, state.wrapR);
}

// True when at least one of the names is present. Callers use it to reject a filtering or wrap
// element that sets nothing.
bool hasAny(const TiXmlElement& element, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&element](const char* name) { return element.Attribute(name) != nullptr; });
}

// Cube faces are stored positive x, negative x, positive y, negative y,
// positive z, negative z; the cube texture takes its uploads with all
// positive faces first.
constexpr int CUBE_FILE_TO_UPLOAD[6] = {0, 3, 1, 4, 2, 5};
}

ContentLoader::ContentLoader(const Environment& environment)
    : environment(environment)
{
}

ContentLoader::~ContentLoader() = default;

// Wrapping loadDocument keeps begin and end paired on every return path, success or failure.
bool ContentLoader::load(const std::string& path)
{
    Log& log = Log::instance();
    log.begin("content");
    bool loaded = loadDocument(path);
    log.end("content");
    return loaded;
}

bool ContentLoader::loadDocument(const std::string& path)
{
    Log& log = Log::instance();
    TiXmlDocument document(path.c_str());
    if (!document.LoadFile()) {
        log.printf("Unable to load %s", path.c_str());
        // A missing file and malformed XML both fail LoadFile; only a parse error has an XML
        // description to add.
        if (document.Error())
            log.printf("XML: %s", document.ErrorDesc());
        return false;
    }
    const TiXmlElement* demo = document.FirstChildElement("demo");
    if (!demo) {
        log.write("Unable to find demo element");
        return false;
    }
    // Sections load in this fixed order, and && stops at the first failure. The song is checked
    // before any GL object is made, and whatever earlier sections registered stays registered.
    return loadSong(*demo) && loadRenderTargets(*demo) && loadPrograms(*demo) && loadImages(*demo) && loadMeshes(*demo);
}

bool ContentLoader::loadSong(const TiXmlElement& demo)
{
    Log& log = Log::instance();
    const TiXmlElement* song = demo.FirstChildElement("song");
    if (!song) {
        log.write("Unable to find song element");
        return false;
    }
    const char* file = song->Attribute("file");
    if (!file) {
        log.write("Song without file attribute");
        return false;
    }
    int bpm = 0;
    // A missing or non-integer bpm fails the query; an explicit 0 is refused as well.
    if (song->QueryIntAttribute("bpm", &bpm) != TIXML_SUCCESS || bpm == 0) {
        log.write("Song without bpm attribute");
        return false;
    }
    // Each value is read only when the one before it was there.
    start = 0.0f;
    stop = -1.0f;
    loop = false;
    if (song->QueryFloatAttribute("start", &start) != TIXML_SUCCESS) {
        start = 0.0f;
    } else if (song->QueryFloatAttribute("stop", &stop) != TIXML_SUCCESS) {
        stop = 0.0f;
    } else if (song->QueryBoolAttribute("looping", &loop) != TIXML_SUCCESS) {
        loop = false;
    }
    // Without a sound device this yields null and reports the same failure. The file is appended
    // directly to dataFolder, so dataFolder must end in a separator, just as the "shaders/" and
    // "textures/" paths assume.
    Ref<Song> music = environment.soundDevice ? environment.soundDevice->loadSong(environment.dataFolder + file) : Ref<Song>();
    if (!music) {
        log.write("Unable to load song");
        return false;
    }
    music->setTempo(bpm);
    loadedSong = music;
    return true;
}

bool ContentLoader::loadRenderTargets(const TiXmlElement& demo)
{
    const TiXmlElement* framebuffers = demo.FirstChildElement("framebuffers");
    if (!framebuffers) {
        Log::instance().write("Unable to find framebuffers element");
        return false;
    }
    // Every texture and render buffer exists before the first framebuffer,
    // so a framebuffer may name targets written after it.
    for (auto* e = framebuffers->FirstChildElement("texture"); e; e = e->NextSiblingElement("texture"))
        if (!loadRenderTexture(*e, false))
            return false;
    // The kinds load in this fixed order (textures, cube maps, render buffers, then framebuffers),
    // whatever their order in the document.
    for (auto* e = framebuffers->FirstChildElement("cubemap"); e; e = e->NextSiblingElement("cubemap"))
        if (!loadRenderTexture(*e, true))
            return false;
    for (auto* e = framebuffers->FirstChildElement("renderbuffer"); e; e = e->NextSiblingElement("renderbuffer"))
        if (!loadRenderBuffer(*e))
            return false;
    for (auto* e = framebuffers->FirstChildElement("fbo"); e; e = e->NextSiblingElement("fbo"))
        if (!loadFramebuffer(*e))
            return false;
    return true;
}

bool ContentLoader::readRenderTarget(const TiXmlElement& element, const char* kind, RenderTarget& target) const
{
    Log& log = Log::instance();
    // Attribute pointers point into the XML document, so target.name is usable only while the
    // document is alive.
    target.name = element.Attribute("name");
    const char* width = element.Attribute("width");
    const char* height = element.Attribute("height");
    const char* format = element.Attribute("format");
    if (!target.name || !width || !height || !format) {
        log.printf("Missing attributes in %s %s", kind, text(target.name));
        return false;
    }
    // Starting from the screen size means an unreadable width or height falls back to the full
    // screen.
    target.width = environment.width;
    target.height = environment.height;
    parseSize(width, environment.width, target.width);
    parseSize(height, environment.height, target.height);
    target.format = findTextureFormat(format);
    // An unknown format gives FormatNone. Sizes below 1 come from entries such as "0" or
    // "screen/-2" and are refused.
    if (target.format == FormatNone || target.width < 1 || target.height < 1) {
        log.printf("Invalid attributes in %s %s", kind, target.name);
        return false;
    }
    return true;
}

bool ContentLoader::loadRenderTexture(const TiXmlElement& element, bool cube)
{
    Log& log = Log::instance();
    RenderTarget target;
    // Messages say "texture" for cube maps too, since both kinds come through here.
    if (!readRenderTarget(element, "texture", target))
        return false;
    const char* name = target.name;
    const int w = target.width;
    const int h = target.height;
    const int formatIndex = target.format;

    Ref<Texture> texture;
    if (cube) {
        Ref<TextureCube> cubeTexture(new TextureCube());
        if (cubeTexture->create(w, h, formatIndex))
            texture = cubeTexture;
    } else {
        Ref<Texture2D> texture2D(new Texture2D());
        if (texture2D->create(w, h, formatIndex))
            texture = texture2D;
    }
    if (!texture) {
        log.printf("Unable to create texture %s", name);
        return false;
    }

    // Render targets default to nearest filtering and edge clamping. Depth compare is cleared only
    // on 2D targets; cube maps keep their own.
    TextureState state = texture->state();
    state.magFilter = FilterNearest;
    state.minFilter = FilterNearest;
    state.wrapS = state.wrapT = state.wrapR = WrapEdge;
    if (!cube)
        state.depthCompare = false;
    // The sampler block is optional. Within it, attributes left out keep the defaults above, but a
    // filtering or wrap element with none of its attributes is an error.
    if (const TiXmlElement* sampler = element.FirstChildElement("sampler")) {
        if (const TiXmlElement* filtering = sampler->FirstChildElement("filtering")) {
            if (!hasAny(*filtering, {"mag", "min"})) {
                log.printf("Unable to find filtering attributes for texture %s", name);
                return false;
            }
            applyFiltering(*filtering, state);
        }
        if (const TiXmlElement* wrap = sampler->FirstChildElement("wrap")) {
            if (!hasAny(*wrap, {"s", "t", "r"})) {
                log.printf("Unable to find wrap attributes for texture %s", name);
                return false;
            }
            applyWrap(*wrap, "s", "t", "r", state);
        }
    }
    // The state is applied while the texture is bound, then the binding is released.
    texture->bind();
    texture->setTextureState(state);
    texture->unbind();
    textureRegistry().add(name, texture);
    return true;
}

bool ContentLoader::loadRenderBuffer(const TiXmlElement& element)
{
    RenderTarget target;
    if (!readRenderTarget(element, "renderbuffer", target))
        return false;
    Ref<RenderBuffer> buffer(new RenderBuffer());
    if (!buffer->create(target.width, target.height, target.format)) {
        Log::instance().printf("Unable to create renderbuffer %s", target.name);
        return false;
    }
    // Render buffers share the texture registry, so framebuffer attachments find them by the same
    // kind of lookup.
    textureRegistry().add(target.name, buffer);
    return true;
}

bool ContentLoader::loadFramebuffer(const TiXmlElement& element)
{
    Log& log = Log::instance();
    const char* name = element.Attribute("name");
    if (!name) {
        log.write("FBO without name");
        return false;
    }
    Ref<Framebuffer> framebuffer(new Framebuffer());
    for (auto* attachment = element.FirstChildElement("attachment"); attachment;
         attachment = attachment->NextSiblingElement("attachment")) {
        const char* type = attachment->Attribute("type");
        const char* buffer = attachment->Attribute("buffer");
        // An unknown or missing type maps to AttachmentPointCount.
        int point = findAttachmentPoint(type);
        if (point == AttachmentPointCount) {
            log.printf("FBO %s unknown attachment type %s", name, text(type));
            return false;
        }
        // Images load after this section, so only render textures and render buffers can be found
        // here.
        Texture* texture = buffer ? textureRegistry().find(buffer) : nullptr;
        if (!texture) {
            log.printf("Unable to find attachment %s FBO %s", text(buffer), name);
            return false;
        }
        framebuffer->setAttachment(point, Ref<Texture>(texture));
    }
    // create runs once all attachments are set; a framebuffer with no attachments still reaches
    // it.
    if (!framebuffer->create()) {
        log.printf("Unable to create FBO %s", name);
        return false;
    }
    framebufferRegistry().add(name, framebuffer);
    return true;
}

bool ContentLoader::loadPrograms(const TiXmlElement& demo)
{
    const TiXmlElement* shaders = demo.FirstChildElement("shaders");
    if (!shaders) {
        Log::instance().write("Unable to find shaders element");
        return false;
    }
    for (auto* e = shaders->FirstChildElement("program"); e; e = e->NextSiblingElement("program"))
        if (!loadProgram(*e))
            return false;
    return true;
}

// With none of the five stage attributes, vert and frag default to on. Once any of them appears,
// each stage needs "yes": a lone geom="yes" turns vert and frag off, and the program is refused
// unless feedback, comp or tess applies.
bool ContentLoader::loadProgram(const TiXmlElement& element)
{
    Log& log = Log::instance();
    bool vert = true;
    bool frag = true;
    bool geom = false;
    bool tess = false;
    bool comp = false;
    if (hasAny(element, {"vert", "geom", "frag", "tess", "comp"})) {
        vert = isYes(element.Attribute("vert"));
        geom = isYes(element.Attribute("geom"));
        frag = isYes(element.Attribute("frag"));
        tess = isYes(element.Attribute("tess"));
        comp = isYes(element.Attribute("comp"));
    }
    const char* name = element.Attribute("name");
    if (!name) {
        log.write("Program without name");
        return false;
    }

    const TiXmlElement* feedback = element.FirstChildElement("feedback");
    int bufferMode = 0;
    std::vector<std::string> varyings;
    if (feedback) {
        const char* type = feedback->Attribute("type");
        // Only "separate" selects mode 1; any other type, or none, leaves 0.
        if (type && std::strcmp(type, "separate") == 0)
            bufferMode = 1;
        for (auto* varying = feedback->FirstChildElement("varying"); varying;
             varying = varying->NextSiblingElement("varying")) {
            const char* varyingName = varying->Attribute("name");
            if (!varyingName) {
                log.printf("Feedback varying without name: %s", name);
                return false;
            }
            varyings.emplace_back(varyingName);
        }
    }

    std::map<std::string, SamplerState> samplers;
    for (auto* sampler = element.FirstChildElement("sampler"); sampler; sampler = sampler->NextSiblingElement("sampler")) {
        const char* samplerName = sampler->Attribute("name");
        if (!samplerName) {
            log.printf("Program sampler without name: %s", name);
            return false;
        }
        // Names are keyed in a map, so a second sampler with the same name is refused rather than
        // replacing the first.
        if (samplers.count(samplerName)) {
            log.printf("Program sampler %s redefined: %s", samplerName, name);
            return false;
        }
        SamplerState state;
        if (const TiXmlElement* filtering = sampler->FirstChildElement("filtering"))
            findTextureFilters(filtering->Attribute("mag"), filtering->Attribute("min"), state.magFilter, state.minFilter);
        // Program samplers name their wrap attributes wrapS, wrapT and wrapR, unlike the s, t and
        // r used on texture elements.
        if (const TiXmlElement* wrap = sampler->FirstChildElement("wrap"))
            findTextureWraps(wrap->Attribute("wrapS"), wrap->Attribute("wrapT"), wrap->Attribute("wrapR"), state.wrapS,
                             state.wrapT, state.wrapR);
        if (const TiXmlElement* depth = sampler->FirstChildElement("depth")) {
            findCompareMode(depth->Attribute("mode"), state.compareMode);
            findCompareFunction(depth->Attribute("func"), state.compareFunction);
        }
        // QueryFloatAttribute leaves the field untouched when the attribute is missing, so each
        // value keeps its SamplerState default.
        if (const TiXmlElement* lod = sampler->FirstChildElement("lod")) {
            lod->QueryFloatAttribute("min", &state.minLod);
            lod->QueryFloatAttribute("max", &state.maxLod);
            lod->QueryFloatAttribute("bias", &state.lodBias);
        }
        if (const TiXmlElement* border = sampler->FirstChildElement("border")) {
            border->QueryFloatAttribute("r", &state.borderColor[0]);
            border->QueryFloatAttribute("g", &state.borderColor[1]);
            border->QueryFloatAttribute("b", &state.borderColor[2]);
            border->QueryFloatAttribute("a", &state.borderColor[3]);
        }
        samplers.emplace(samplerName, state);
    }

    // The first rule that applies chooses the stages.
    std::vector<std::pair<int, const char*>> stages;
    // Feedback programs take only the vertex and geometry stages, whatever the stage flags say.
    if (feedback) {
        stages = {{StageVertex, ".vert"}, {StageGeometry, ".geom"}};
    } else if (comp) {
        stages = {{StageCompute, ".comp"}};
    } else if (tess) {
        stages = {{StageVertex, ".vert"}, {StageFragment, ".frag"}, {StageTessControl, ".ctrl"}, {StageTessEvaluation, ".eval"}};
    } else if (!vert || !frag) {
        log.printf("Program without valid shader setup: %s", name);
        return false;
    } else if (geom) {
        stages = {{StageVertex, ".vert"}, {StageFragment, ".frag"}, {StageGeometry, ".geom"}};
    } else {
        stages = {{StageVertex, ".vert"}, {StageFragment, ".frag"}};
    }

    ShaderLoader shaderLoader;
    const std::string folder = environment.dataFolder + "shaders/";
    shaderLoader.setIncludeDirectory(folder);
    Ref<Program> program(new Program(name));
    bool loaded = true;
    for (const auto& [stage, extension] : stages) {
        // Stage files are the program name plus an extension: a program named blur reads
        // shaders/blur.vert and shaders/blur.frag. The first missing stage stops the loop.
        Ref<Shader> shader = shaderLoader.load(folder + name + extension, stage);
        if (!shader) {
            loaded = false;
            break;
        }
        program->setShader(stage, shader);
    }
    // These c_str pointers stay valid only while varyings is unchanged; both live until the
    // function returns.
    std::vector<const char*> varyingNames;
    for (const std::string& varying : varyings)
        varyingNames.push_back(varying.c_str());
    if (!loaded || !program->compile(static_cast<int>(varyingNames.size()), varyingNames.data(), bufferMode)) {
        log.printf("Unable to load program %s", name);
        return false;
    }
    // The program is registered before its samplers are mapped. A sampler that fails to map is
    // only logged and does not unregister the program.
    programRegistry().add(name, program);

    // Sampler objects on drivers that are not NVIDIA's are left to the shaders.
    if (!samplers.empty() && !environment.driver.nonNvidiaVendor) {
        Program* registered = programRegistry().find(name);
        for (const auto& [samplerName, state] : samplers)
            if (!registered->addSampler(samplerName, state))
                log.printf("Unable to map sampler %s to program (probably harmless): %s", samplerName.c_str(), name);
    }
    return true;
}

bool ContentLoader::loadImages(const TiXmlElement& demo)
{
    Log& log = Log::instance();
    // Applied before any image upload, so tightly packed rows are read correctly, such as a
    // 5-pixel RGB row of 15 bytes.
    setUnpackAlignment(1, LOADER_CHECK);
    const TiXmlElement* textures = demo.FirstChildElement("textures");
    if (!textures) {
        log.write("Unable to find textures element");
        return false;
    }
    // The images begin at the first image or cube map, whichever comes
    // first; from there every element is an image entry.
    const TiXmlElement* first = textures->FirstChildElement();
    // Elements before the first image or cubemap are skipped. After it, every element goes to
    // loadImage, and an element of any other name loads nothing and fails.
    while (first && std::strcmp(first->Value(), "image") != 0 && std::strcmp(first->Value(), "cubemap") != 0)
        first = first->NextSiblingElement();
    for (const TiXmlElement* e = first; e; e = e->NextSiblingElement())
        if (!loadImage(*e))
            return false;
    return true;
}

namespace {
// Six PNG faces; none when a face is missing or differs from the first.
Ref<Texture> loadCubeMap(PNGLoader& loader, const std::string& path)
{
    Ref<TextureCube> cube;
    int width = 0;
    int height = 0;
    int format = FormatNone;
    for (int file = 0; file < 6; ++file) {
        char suffix[16];
        // The faces are path plus _c00.png through _c05.png; for a path ending in sky, face 3 is
        // sky_c03.png.
        std::snprintf(suffix, sizeof suffix, "_c%02d.png", file);
        std::optional<Image> face = loader.loadImage(path + suffix);
        if (!face)
            return Ref<Texture>();
        // The first face decides size and format. The cube is created and bound once, with linear
        // filtering and edge clamping.
        if (!cube) {
            width = face->width;
            height = face->height;
            format = face->format;
            cube = Ref<TextureCube>(new TextureCube());
            if (!cube->create(width, height, format))
                return Ref<Texture>();
            cube->bind();
            TextureState state = cube->state();
            state.magFilter = state.minFilter = FilterLinear;
            state.wrapS = state.wrapT = state.wrapR = WrapEdge;
            cube->setTextureState(state);
        } else if (face->width != width || face->height != height || face->format != format) {
            Log::instance().printf("Cube map face %s%s differs from the first face", path.c_str(), suffix);
            cube->unbind();
            return Ref<Texture>();
        }
        // Files are uploaded through the table: file 1 (negative x) goes to upload slot 3, and
        // file 2 (positive y) to slot 1.
        cube->uploadData(face->pixels.get(), CUBE_FILE_TO_UPLOAD[file]);
    }
    cube->unbind();
    return cube;
}

// The default sampling of an image texture, by kind.
void applyDefaultImageState(TextureState& state, int kind)
{
    switch (kind) {
    case KindTexture1D:
        state.magFilter = state.minFilter = FilterLinear;
        state.wrapS = state.wrapT = WrapEdge;
        break;
    case KindTexture2D:
        state.magFilter = FilterLinear;
        // 2D images default to a mipmap minification filter; loadImage generates their mipmaps at
        // the end.
        state.minFilter = FilterLinearMipmapLinear;
        state.wrapS = state.wrapT = WrapRepeat;
        break;
    case KindTexture3D:
        state.magFilter = state.minFilter = FilterNearest;
        state.wrapS = state.wrapT = state.wrapR = WrapEdge;
        break;
    case KindTextureCube:
        state.magFilter = state.minFilter = FilterLinear;
        state.wrapS = state.wrapT = state.wrapR = WrapEdge;
        break;
    // Any other kind keeps the state it already has.
    default:
        break;
    }
}
}

bool ContentLoader::loadImage(const TiXmlElement& element)
{
    Log& log = Log::instance();
    const char* name = element.Attribute("name");
    const char* file = element.Attribute("file");
    if (!name || !file) {
        log.write("malformed image/cubemap element");
        return false;
    }
    const std::string path = environment.dataFolder + "textures/" + file;
    PNGLoader pngLoader;
    JPEGLoader jpegLoader;
    // No picture the driver could hold is refused by the decoders.
    const uint64_t driverSide = uint64_t(std::max(environment.driver.maxTextureSize, 0));
    const uint64_t pixelLimit = std::max(Image::DEFAULT_PIXEL_LIMIT, driverSide * driverSide);
    pngLoader.setPixelLimit(pixelLimit);
    jpegLoader.setPixelLimit(pixelLimit);
    Ref<Texture> texture;
    // The element name picks the loader. A cubemap always reads six PNG faces, with file used as
    // their base path.
    if (std::strcmp(element.Value(), "cubemap") == 0) {
        texture = loadCubeMap(pngLoader, path);
    } else if (std::strcmp(element.Value(), "image") == 0) {
        // PNG is tried before JPEG; the premult attribute only affects PNG.
        if (pngLoader.accepts(path)) {
            pngLoader.premultiplyAlpha = isYes(element.Attribute("premult"));
            texture = pngLoader.loadTexture(path);
        } else if (jpegLoader.accepts(path)) {
            texture = jpegLoader.loadTexture(path);
        } else {
            // The texture stays null, so the failure below is also reported.
            log.printf("ERROR! Unable to find suitable loader for %s\n", path.c_str());
        }
    }
    if (!texture) {
        log.printf("Unable to load image/cubemap %s\n", name);
        return false;
    }
    // The texture is registered before its sampler is read, so a bad filtering or wrap element
    // returns false with the texture still registered.
    textureRegistry().add(name, texture);

    TextureState state = texture->state();
    applyDefaultImageState(state, texture->kind());
    float anisotropy = environment.anisotropy;
    if (const TiXmlElement* sampler = element.FirstChildElement("sampler")) {
        if (const TiXmlElement* filtering = sampler->FirstChildElement("filtering")) {
            if (!hasAny(*filtering, {"mag", "min"})) {
                log.write("Unable to find filtering attributes");
                return false;
            }
            applyFiltering(*filtering, state);
            float factor = 0.0f;
            // Only when the environment's anisotropy exceeds 1 and the attribute reads as a float.
            // For example, an environment value of 8, a maximum of 16 and a factor of 0.25 give
            // min(8, 0.25 × 16 + 1) = 5.
            if (environment.anisotropy > 1.0f && filtering->QueryFloatAttribute("anisotropic", &factor) == TIXML_SUCCESS)
                anisotropy = std::min(environment.anisotropy, factor * environment.maxAnisotropy + 1.0f);
        }
        if (const TiXmlElement* wrap = sampler->FirstChildElement("wrap")) {
            if (!hasAny(*wrap, {"s", "t", "r"})) {
                log.write("Unable to find wrap attributes");
                return false;
            }
            applyWrap(*wrap, "s", "t", "r", state);
        }
    }
    texture->bind();
    texture->setTextureState(state);
    // Anisotropy applies only to 2D textures, set while bound; every other kind ignores it.
    if (texture->kind() == KindTexture2D && anisotropy > 1.0f)
        texture->setMaxAnisotropy(anisotropy, LOADER_CHECK);
    texture->unbind();
    // Only 2D images get mipmaps, which matches their default mipmap minification filter.
    if (texture->kind() == KindTexture2D)
        static_cast<Texture2D*>(texture.get())->generateMipMaps();
    return true;
}

bool ContentLoader::loadMeshes(const TiXmlElement& demo)
{
    Log& log = Log::instance();
    // One mesh loader is reused for every mesh. Files are read from the models folder under
    // dataFolder, and the first failure stops the rest.
    RAWMeshLoader meshLoader;
    const TiXmlElement* models = demo.FirstChildElement("models");
    if (!models) {
        log.write("Unable to find models element");
        return false;
    }
    for (auto* mesh = models->FirstChildElement("mesh"); mesh; mesh = mesh->NextSiblingElement("mesh")) {
        const char* name = mesh->Attribute("name");
        const char* file = mesh->Attribute("file");
        if (!name || !file) {
            log.write("Unable to find mesh attributes");
            return false;
        }
        Ref<Mesh> loaded = meshLoader.loadMesh(environment.dataFolder + "models/" + file);
        if (!loaded) {
            log.printf("Unable to load mesh %s", file);
            return false;
        }
        meshRegistry().add(name, loaded);
    }
    return true;
}

// The main part's scene, built once: the LightWave cameras and lights, the
// post chain with its settings, the ribbons and their lights, the fir, the
// gifts, the twister, the overlays' programs and ranges, the note ring and
// the sparkles.
#include "nocturne/Spireholm.h"

#include "content/LightwaveSceneLoader.h"
#include "content/Registry.h"
#include "core/GzipStream.h"
#include "core/Log.h"
#include "effects/EnvelopeShapeFunctor.h"
#include "rend/SamplerSetBuilder.h"
#include "scene/AmbientLight.h"
#include "scene/Group.h"
#include "scene/MaterialBuilder.h"
#include "scene/PointLight.h"
#include "scene/SubModel.h"
#include "scene/VAOModel.h"
#include "timeline/PartHost.h"

#include <cmath>
#include <memory>

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 2.0f * PI;
constexpr float SCENE_RATE = 160.0f;
// The field of view and the near and far planes given to every camera the loader creates.
constexpr float CAMERA_FOV = 45.0f;
constexpr float CAMERA_NEAR = 0.25f;
constexpr float CAMERA_FAR = 256.0f;
// The mask set on the geometry materials; the root's mask has every bit set, so it covers this one
// too.
constexpr uint32_t GEOMETRY_MASK = 2;
constexpr uint32_t EVERY_LAYER = 0xFFFFFFFFu;

// The colours of the generated lights, taken in turn.
const Vector3 PALETTE[6] = {{1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 1.0f},
                            {1.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 1.0f}};

// Mesh bins of "orn".
enum OrnBin {
    // Bins 2 and 3 are the two greetings, 5 to 18 the fourteen key tops and 19 to 32 their
    // fourteen shells. The gifts use three shapes starting at bin 33, taken in turn.
    FIR_BIN = 0,
    METAL_BIN = 1,
    FIRST_MESSAGE_BIN = 2,
    TWISTER_BIN = 4,
    FIRST_KEY_TOP_BIN = 5,
    FIRST_KEY_SHELL_BIN = 19,
    FIRST_GIFT_BIN = 33,
    GIFT_SHAPES = 3,
};

Ref<Texture> findTexture(const std::string& name)
{
    return Ref<Texture>(textureRegistry().find(name));
}

Ref<Program> findProgram(const char* name)
{
    // A missing program is logged here, so callers only need to test the returned Ref.
    Ref<Program> program(programRegistry().find(name));
    if (!program)
        Log::instance().printf("Spireholm: no program %s, what it draws is left out", name);
    return program;
}

// Appends a node to the parent's children.
void addChild(Node* parent, Node* child)
{
    // With no children yet the node becomes the first child; otherwise it joins the first child's
    // siblings.
    if (parent->firstChild)
        Node::addSibling(parent->firstChild.get(), child, true);
    else
        Node::insertChild(parent, child);
}

void placeAt(Node& node, float x, float y, float z)
{
    // The translation flag is raised as well as the position set; any other flags the node already
    // has are kept.
    node.transform.flags |= Transform::HAS_TRANSLATION;
    node.transform.position = {x, y, z};
}

// (cos a + sin a, cos a - sin a): the scene's way round the tree's axis.
float aroundX(float angle)
{
    // At angle 0 both give 1; at π/2 this gives 1 and aroundZ gives -1. The pair always lies at √2
    // from the axis, so a factor r places a point at radius r·√2.
    return std::cos(angle) + std::sin(angle);
}

float aroundZ(float angle)
{
    return std::cos(angle) - std::sin(angle);
}

// A drawable of one bin of a mesh; none when the bin is missing.
Ref<Node> subModel(const Ref<Mesh>& mesh, int binIndex)
{
    // A null mesh and a missing bin both log and return an empty node, which every builder tests
    // before adding anything.
    const IndexBin* bin = mesh ? mesh->bin(binIndex) : nullptr;
    if (!bin) {
        Log::instance().printf("Spireholm: the mesh has no bin %d, it is left out", binIndex);
        return {};
    }
    return Ref<Node>(new SubModel(*bin, 0));
}

IndexBin binOf(const Ref<Mesh>& mesh, int binIndex)
{
    // Unlike subModel, a missing bin is silent here: it yields an empty range, and drawRange skips
    // ranges with no indices.
    const IndexBin* bin = mesh ? mesh->bin(binIndex) : nullptr;
    if (!bin) {
        // Nothing is drawn for an empty range.
        IndexBin empty;
        empty.indexCount = 0;
        return empty;
    }
    return *bin;
}

Ref<VertexArrayObject> vertexArrayOf(const Ref<Program>& program, const Ref<Mesh>& mesh)
{
    // Either one missing gives no array, and each caller treats that as nothing to draw.
    if (!program || !mesh)
        return {};
    // The array binds both the mesh's vertices and its indices, so any index range of the mesh can
    // be drawn through it.
    return VertexArrayObjectBuilder::buildVertexArrayObject(program.get(), mesh->vertexBuffer().get(),
                                                            mesh->indexBuffer().get());
}

// A material holding the program alone: everything below it draws with it.
Ref<Material> programMaterial(const Ref<Program>& program)
{
    MaterialBuilder builder;
    builder.begin(false, false);
    builder.setProgram(program);
    Ref<Material> material = builder.build();
    material->mask = GEOMETRY_MASK;
    return material;
}

// The three surface textures, bound to the program's samplers, without
// switching programs: it sits below the program's own material.
Ref<Material> surfaceMaterial(const Ref<Program>& program, const char* diffuse, const char* specular,
                              const char* bump)
{
    MaterialBuilder builder;
    builder.begin(true, false);
    builder.setProgram(program);
    builder.samplers().addTexture("diffuse", diffuse, findTexture);
    builder.samplers().addTexture("specular", specular, findTexture);
    builder.samplers().addTexture("bump", bump, findTexture);
    Ref<Material> material = builder.build();
    // The program is given to the builder while building, then removed from the finished material,
    // both the reference and the USES_PROGRAM flag.
    material->program.reset();
    material->flags &= static_cast<uint8_t>(~Material::USES_PROGRAM);
    return material;
}

Ref<SamplerSet> samplerSetOf(const Ref<Program>& program,
                             std::initializer_list<std::pair<const char*, const char*>> bindings)
{
    // A missing program gives no sampler set, so an overlay without its program also has no
    // samplers.
    if (!program)
        return {};
    SamplerSetBuilder builder;
    builder.begin(program);
    // Each pair is the texture name first and the sampler name second, so {"message1", "message"}
    // binds the texture message1 to the sampler message.
    for (const auto& [texture, sampler] : bindings)
        builder.addTexture(sampler, texture, findTexture);
    return builder.samplerSet();
}

} // namespace

Ref<Scene> Spireholm::buildScene()
{
    // The loader is used only within this build, as the source of the cameras and the lights.
    Ref<LightwaveSceneLoader> loader(new LightwaveSceneLoader(SCENE_RATE));
    // Without the scene file or a running post chain there is no scene. The settings come after
    // the chain starts because read() writes into the chain.
    if (!loadScene(*loader) || !startPostChain())
        return {};
    readSettingsFile();

    Ref<Node> root(new Group());
    root->mask = EVERY_LAYER;
    buildCameras(*loader, root);
    // Without a camera the build stops here, before any geometry is made.
    if (cameras.empty()) {
        Log::instance().write("Spireholm: the scene has no camera");
        return {};
    }
    orn = Ref<Mesh>(meshRegistry().find("orn"));
    // A missing mesh does not stop the build: the ribbons, the lights and the sparkles are still
    // made, and the steps that need orn skip their drawing.
    if (!orn)
        Log::instance().write("Spireholm: no mesh orn: the fir, the gifts, the twister and the overlays are left out");
    // Order matters: the ribbons register the "ribbons" mesh that buildTree's ribbon model reads
    // back.
    buildRibbons(root);
    buildTree(root);
    buildTwister(root);
    buildOverlays();
    // This runs after readSettingsFile so that the ring's empty events use the note duration the
    // settings gave.
    resetNotes();
    buildParticles();

    Ref<Scene> built(new Scene(root));
    // The fir, the ribbons and their lights never move: their matrices are
    // worked out once.
    built->cacheTransforms();
    return built;
}

bool Spireholm::loadScene(LightwaveSceneLoader& loader)
{
    // The projector's picture is found among the content's textures.
    loader.setTextureRegistry(&textureRegistry());
    // The scene sits in "scenes/" below the data folder; with "data/" that is data/scenes/orn.lwz.
    const std::string path = dataFolder + "scenes/" + SCENE_FILE;
    if (!loader.open(path)) {
        Log::instance().printf("Spireholm: unable to load the scene %s", path.c_str());
        return false;
    }
    return true;
}

bool Spireholm::startPostChain()
{
    // The composite draws into the back buffer: the content's "backbuffer"
    // framebuffer gives its size when there is one, else the window does.
    int width = host.clientWidth();
    int height = host.clientHeight();
    if (Framebuffer* backbuffer = framebufferRegistry().find("backbuffer")) {
        width = backbuffer->width();
        height = backbuffer->height();
    }
    Ref<BlitEngine> chain(new BlitEngine());
    // The chain is started with the texture name "hos_gradient" and the size found above.
    if (!chain->init("hos_gradient", width, height)) {
        Log::instance().write("Spireholm: unable to start the post chain");
        return false;
    }
    // Two stored passes, which read() also sets after loading its chunks, so the count holds
    // whether or not the settings load.
    chain->passCounts[BlitEngine::EffectStored] = 2;
    // The second gamma parameter is fixed here; the first comes from the gamma envelope at every
    // render.
    chain->gammaParams[1] = 2.2f;
    chain->updateVariant();
    // The chain is stored only once init succeeds, so read() finds no chain when it failed.
    postChain = chain;
    return true;
}

void Spireholm::readSettingsFile()
{
    const std::string path = dataFolder + SETTINGS_FILE;
    // The settings file is read through a gzip stream.
    gzifstream stream(path.c_str());
    if (!stream.is_open()) {
        Log::instance().printf("Spireholm: no settings %s, the defaults are used", path.c_str());
        return;
    }
    if (!read(stream))
        Log::instance().printf("Spireholm: the settings %s do not read whole, the defaults are used", path.c_str());
}

void Spireholm::buildCameras(LightwaveSceneLoader& loader, const Ref<Node>& root)
{
    // The list is emptied first so a second build does not keep the previous cameras.
    cameras.clear();
    loader.createCameras(root, cameras, CAMERA_FOV, CAMERA_NEAR, CAMERA_FAR);
    loader.createLights(root);
    if (!cameras.empty()) {
        // The first camera is chosen now and updated at time 0, so previousView holds a real view
        // before the first frame.
        setCamera(Ref<Node>(cameras.front()));
        currentCameraIndex = 0;
        cameras.front()->update(0.0f);
        previousView = cameras.front()->view;
    }
    // A dim white ambient light hangs at the root beside the scene's own lights.
    Ref<Node> ambient(new AmbientLight({1.0f, 1.0f, 1.0f}, 0.1f));
    addChild(root.get(), ambient.get());
}

void Spireholm::buildRibbons(const Ref<Node>& root)
{
    ribbonShape = new ShapeExtrude();
    ribbonShape->segmentsPerUnit = 64;
    ribbonShape->setTextureScale(1.0f, 1.0f);
    ribbonPoints.clear();
    ribbonLights.clear();
    for (int ribbon = 0; ribbon < RIBBONS; ++ribbon) {
        // Only the first ribbon defines the cross-section; the other six reuse it through
        // beginCopiedProfile.
        if (ribbon == 0) {
            // A pentagon; its first point is repeated at the end.
            ribbonShape->beginProfile();
            // n runs from 5 down to 0, giving the angles 2π, 8π/5, …, 0. Every point lies 0.05·√2
            // ≈ 0.071 from the ribbon's centre.
            for (int n = 5; n >= 0; --n) {
                const float a = float(n) * TWO_PI / 5.0f;
                const float p = aroundX(a) * 0.05f, q = aroundZ(a) * 0.05f;
                // Each normal is the point's own direction from the centre. The length is never
                // zero, since it is 0.071 at every angle.
                const float length = std::sqrt(p * p + q * q);
                ribbonShape->addProfilePoint(p, q, p / length, q / length);
            }
        } else {
            ribbonShape->beginCopiedProfile();
        }
        Ref<Envelope> x(new Envelope()), y(new Envelope()), z(new Envelope()), width(new Envelope());
        // The width stays at 1 along the whole ribbon.
        width->addKey(EnvelopeKey(1.0f, 0.0f));
        for (int key = 0; key < RIBBON_KEYS; ++key) {
            // The ribbons start 2π/7 apart, and the 16 keys of one ribbon cover angles 0 to 2π,
            // one full turn round the tree.
            const float a = float(key) * TWO_PI / 15.0f + float(ribbon) * TWO_PI / 7.0f;
            const float u = float(key) / 15.0f;
            // As u goes from 0 to 1, d grows from 0.01 to 0.80 while h falls from 3.5 to 0.2, so
            // each ribbon spirals outward down a cone.
            const float d = u * 0.79f + 0.01f;
            const float h = (1.0f - u) * 3.3f + 0.2f;
            // Each key is also a light position: 7 ribbons × 16 keys give 112 points.
            ribbonPoints.push_back({d * aroundX(a), h, d * aroundZ(a)});
            // The string runs just inside its lights.
            x->addKey(EnvelopeKey((d - 0.025f) * aroundX(a), u));
            y->addKey(EnvelopeKey(h, u));
            z->addKey(EnvelopeKey((d - 0.025f) * aroundZ(a), u));
        }
        // The envelopes are keyed on u, over the same 0 to 1 range for which the functor is added.
        ribbonShape->addFunctor(std::make_unique<EnvelopeShapeFunctor>(x, y, z, Ref<Envelope>(), Ref<Envelope>(),
                                                                       Ref<Envelope>(), width, 0.1f),
                                0.0f, 1.0f);
    }
    Ref<Mesh> strings = ribbonShape->build();
    // A "ribbons" mesh already in the registry is kept, and that is the one buildRibbonModel
    // draws.
    if (strings && !meshRegistry().find("ribbons"))
        meshRegistry().add("ribbons", strings);

    for (size_t i = 0; i < ribbonPoints.size(); ++i) {
        // The lights take the six palette colours in turn, so the seventh light has the first
        // light's colour.
        Ref<Light> light(new PointLight(PALETTE[i % 6], 1.0f, 0.15f));
        placeAt(*light, ribbonPoints[i][0], ribbonPoints[i][1], ribbonPoints[i][2]);
        ribbonLights.push_back(light);
        addChild(root.get(), light.get());
    }
}

void Spireholm::buildTree(const Ref<Node>& root)
{
    // The fir, the gifts and the ribbons all draw with this one program, each below its own
    // texture material.
    Ref<Program> geometry = findProgram("deferred/geometry_dot3");
    // Without the program nothing below it is built, yet buildGifts still runs so that the gift
    // lights exist.
    Ref<Material> program = geometry ? programMaterial(geometry) : Ref<Material>();
    if (program)
        addChild(root.get(), program.get());

    Ref<Node> model;
    // The array needs both the program and the mesh; without it the model stays null, which
    // buildGifts reads as no gifts to draw.
    if (Ref<VertexArrayObject> array = vertexArrayOf(geometry, orn)) {
        model = new VAOModel(array);
        addChild(program.get(), model.get());
        // Each surface pairs a bin with its diffuse, specular and bump textures, in the order
        // surfaceMaterial takes them.
        const struct {
            int bin;
            const char* textures[3];
        } surfaces[] = {{FIR_BIN, {"pine-diff", "pine-spec", "pine-dot3"}},
                        {METAL_BIN, {"metal-diff", "metal-spec", "metal-dot3"}}};
        for (const auto& surface : surfaces) {
            Ref<Node> drawable = subModel(orn, surface.bin);
            if (!drawable)
                continue;
            Ref<Material> material =
                surfaceMaterial(geometry, surface.textures[0], surface.textures[1], surface.textures[2]);
            // The tree below the root is: program material, then the array's model, then the
            // surface material, then the bin's drawable.
            addChild(model.get(), material.get());
            addChild(material.get(), drawable.get());
        }
    }
    buildGifts(geometry, model, root);
    // The ribbon model hangs below the program material rather than the fir's model, because it
    // draws through the ribbons mesh's own array.
    if (program)
        buildRibbonModel(geometry, program);
}

void Spireholm::buildGifts(const Ref<Program>& geometry, const Ref<Node>& model, const Ref<Node>& root)
{
    gifts.clear();
    giftLights.clear();
    // Without the mesh the gifts' lights still dance.
    Ref<Material> wrapping;
    // The wrapping material exists only below the fir's model, and gifts are made only when it
    // does.
    if (model) {
        wrapping = surfaceMaterial(geometry, "gift-diff", "gift-spec", "gift-dot3");
        addChild(model.get(), wrapping.get());
    }
    for (int i = 0; i < GIFTS; ++i) {
        // The 32 gifts start 2π/32 apart; moveGifts rewrites their placement every frame.
        const float a = float(i) * TWO_PI / float(GIFTS);
        // Gifts take the three shapes in turn: gift 0 uses bin 33, gift 1 bin 34, gift 2 bin 35,
        // and gift 3 bin 33 again.
        if (Ref<Node> gift = wrapping ? subModel(orn, FIRST_GIFT_BIN + i % GIFT_SHAPES) : Ref<Node>()) {
            // Moved every frame.
            gift->transform.flags = Transform::ANIMATED | Transform::HAS_TRANSLATION | Transform::HAS_ROTATION |
                                    Transform::HAS_SCALE;
            gift->transform.position = {1.5f * aroundX(a), 1.0f, 1.5f * aroundZ(a)};
            gift->transform.scale = {0.25f, 0.25f, 0.25f};
            addChild(wrapping.get(), gift.get());
            gifts.push_back(gift);
        }
        // One light for every third gift: i = 0, 3, …, 30 gives 11 lights, each coloured by how
        // many lights came before it.
        if (i % 3 == 0) {
            Ref<Light> light(new PointLight(PALETTE[giftLights.size() % 6], 1.0f, 2.0f));
            placeAt(*light, 2.0f * aroundX(a), 1.5f, 2.0f * aroundZ(a));
            // Marked animated because moveGiftLights moves them every frame, unlike the ribbon
            // lights.
            light->transform.flags |= Transform::ANIMATED;
            giftLights.push_back(light);
            addChild(root.get(), light.get());
        }
    }
}

void Spireholm::buildRibbonModel(const Ref<Program>& geometry, const Ref<Node>& parent)
{
    Ref<Mesh> strings(meshRegistry().find("ribbons"));
    Ref<VertexArrayObject> array = vertexArrayOf(geometry, strings);
    Ref<Node> drawable = subModel(strings, 0);
    // Both the array and bin 0 must exist; otherwise no ribbon model is added.
    if (!array || !drawable)
        return;
    Ref<Node> model(new VAOModel(array));
    addChild(parent.get(), model.get());
    // The strings are textured plain white, with the default bump map.
    Ref<Material> material = surfaceMaterial(geometry, "white", "white", "default-dot3");
    addChild(model.get(), material.get());
    addChild(material.get(), drawable.get());
}

void Spireholm::buildTwister(const Ref<Node>& root)
{
    Ref<Program> twister = findProgram("ostrum/twister");
    // The twister uses the fir's mesh with its own program, so it needs a vertex array of its own.
    Ref<VertexArrayObject> array = vertexArrayOf(twister, orn);
    Ref<Node> drawable = subModel(orn, TWISTER_BIN);
    if (!array || !drawable)
        return;
    MaterialBuilder builder;
    builder.begin(true, true);
    builder.setProgram(twister);
    builder.samplers().addTexture("diffuse", "pine-diff", findTexture);
    builder.samplers().addTexture("specular", "pine-spec", findTexture);
    builder.samplers().addTexture("bump", "pine-dot3", findTexture);
    // Bound by reference: the material reads the part's values at every draw.
    builder.uniforms()->addVector3f("twisterPosition", &twisterPosition[0][0]);
    // Each band has four parameter floats. These pointers lead into the part's own arrays, so the
    // uniforms follow read() and update without being rebound.
    builder.uniforms()->addVector4f("twisterParams", &twisterParams[0][0]);
    // update sets twisterTime to a quarter of the beat.
    builder.uniforms()->addFloat("time", &twisterTime);
    Ref<Material> material = builder.build();
    material->mask = GEOMETRY_MASK;
    addChild(root.get(), material.get());
    Ref<Node> model(new VAOModel(array));
    addChild(material.get(), model.get());
    addChild(model.get(), drawable.get());
}

void Spireholm::buildOverlays()
{
    messageProgram = findProgram("ostrum/message");
    messageVertexArray = vertexArrayOf(messageProgram, orn);
    messageSamplers = samplerSetOf(messageProgram, {{"normal_depth", "normal_depth"}, {"message1", "message"}});
    // Bins 2 and 3 hold the two greetings, indexed by the 0 or 1 that messageAt returns.
    for (int i = 0; i < 2; ++i)
        messageRanges[i] = binOf(orn, FIRST_MESSAGE_BIN + i);
    // Without "overlay_depth", writeMessageDepth returns at once and the greetings write no depth
    // of their own.
    messageDepth = Ref<Framebuffer>(framebufferRegistry().find("overlay_depth"));

    pianoProgram = findProgram("ostrum/piano");
    pianoSamplers = samplerSetOf(pianoProgram, {{"normal_depth", "normal_depth"}, {"piano", "piano"}});
    pianoVertexArray = vertexArrayOf(pianoProgram, orn);
    for (int key = 0; key < PIANO_KEYS; ++key) {
        // Key k uses top bin 5 + k and shell bin 19 + k: key 0 uses 5 and 19, and key 13 uses 18
        // and 32.
        keyRangesA[key] = binOf(orn, FIRST_KEY_TOP_BIN + key);
        keyRangesB[key] = binOf(orn, FIRST_KEY_SHELL_BIN + key);
    }
    shellGradient = findTexture("gradient");
    if (!shellGradient)
        Log::instance().write("Spireholm: no texture gradient, the piano keys glow without their shells");
}

void Spireholm::resetNotes()
{
    // Every event is set to end its glow exactly at beat 0 (time -noteDuration plus noteDuration),
    // so none glows at the start.
    noteRead = noteWrite = 0;
    lastNoteTime = 0.0f;
    for (NoteEvent& event : noteEvents)
        event = {-noteDuration, 0};
}

void Spireholm::buildParticles()
{
    particles = new ParticleSystem();
    // On failure the system is dropped, so moveParticles and drawParticles find none.
    if (!particles->create()) {
        Log::instance().write("Spireholm: no buffer for the sparkles, they are left out");
        particles.reset();
        return;
    }
    // The particles are shared out evenly among the 32 groups, one group on each gift's path.
    const int perGroup = particles->count() / PARTICLE_GROUPS;
    for (int group = 0; group < PARTICLE_GROUPS; ++group) {
        const float base = float(group) * TWO_PI / float(PARTICLE_GROUPS);
        for (int j = 0; j < perGroup; ++j) {
            // v runs from 0 to 1 along a group. A particle trails up to 0.3 radians behind its
            // gift's angle and starts up to one unit below its height, falling straight down at
            // speed 1.
            const float v = float(j) / float(perGroup - 1);
            const float a = base - v * 0.3f;
            Particle& particle = particles->particle(group * perGroup + j);
            particle.position = {aroundX(a) * 1.5f, (std::sin(3.0f * a) * 0.25f + 0.5f) - v, aroundZ(a) * 1.5f};
            particle.velocity = {0.0f, -1.0f, 0.0f};
            particle.extraA = {0.0f, 0.0f, 0.0f};
            particle.extraB = {30.0f, 1.0f, 1.0f};
        }
    }
    // Uploaded once here so the first frame has positions; moveParticles uploads again every
    // frame.
    particles->upload();
    particleProgram = findProgram("ostrum/giftparticle");
    particleSamplers = samplerSetOf(
        particleProgram, {{"particle2", "particle"}, {"saltogpepper", "noise"}, {"normal_depth", "normal_depth"}});
    // The particle array uses the vertex buffer alone, since the points are drawn with drawArrays
    // and no indices.
    if (particleProgram)
        particleVertexArray =
            VertexArrayObjectBuilder::buildVertexArrayObject(particleProgram.get(), particles->vertexBuffer().get());
}

// The LightWave scene reader against scene files written by the tests, plain
// and gzip-compressed, and the camera and light nodes built from them.
#include "content/LightwaveSceneLoader.h"

#include "scene/CameraController.h"
#include "scene/DirectionalLight.h"
#include "scene/Group.h"
#include "scene/LightIntensityController.h"
#include "scene/LinearLight.h"
#include "scene/PointLight.h"
#include "scene/PositionController.h"
#include "scene/PositionRotationController.h"
#include "scene/ProjectiveLight.h"
#include "scene/RotationController.h"
#include "scene/ScaleController.h"
#include "scene/SpotLight.h"
#include "rend/Texture2D.h"

#include "TestLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <array>
#include <fstream>
#include <sstream>

namespace {
// One channel block; keys as "value time shape" triples.
std::string channel(int number, std::initializer_list<std::array<float, 3>> keys, const char* behaviours = "1 1")
{
    // Precision 9 writes floats so they read back unchanged. Each key is written as value, time
    // and shape, followed by seven zero fields.
    std::ostringstream text;
    text.precision(9);
    text << "Channel " << number << "\n{ Envelope\n  " << keys.size() << "\n";
    for (const auto& key : keys)
        text << "  Key " << key[0] << " " << key[1] << " " << key[2] << " 0 0 0 0 0 0 0\n";
    text << "  Behaviors " << behaviours << "\n}\n";
    return text.str();
}

// A scene with every kind of item the reader knows.
std::string sceneText()
{
    // A version-5 header followed by frame-range lines that no test below reads back.
    std::string text = "LWSC\n5\n\nFirstFrame 1\nLastFrame 300\n\n";
    // An object layer with a moving, turning child null and a bone.
    text += "LoadObjectLayer 2 10000000 Objects/Garden/tree.lwo\nShowObject 6 2\nObjectMotion\nNumChannels 9\n";
    // A single key, value 1.5 at time 0, on channel 0; the channels test expects one key not to
    // count as animation.
    text += channel(0, {{std::array<float, 3>{1.5f, 0, 0}}});
    text += "PivotPosition 0.25 0 -1\n";
    // The dissolve envelope has no Behaviors line; the test only checks that its two keys are
    // kept.
    text += "ObjectDissolve (envelope)\n{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0 0\n  Key 1 3 3 0 0 0 0 0 0 0\n}\n";
    text += "\nAddNullObject 10000001 Swing\nObjectMotion\nNumChannels 9\n";
    text += channel(0, {{0, 0, 0}, {4, 2, 3}});
    // Channels 0 and 3 each get two keys, which the channels test expects to mark animated[0] and
    // animated[1], while nothing in channels 6 to 8 leaves animated[2] false.
    text += channel(3, {{0, 0, 0}, {1, 2, 3}});
    text += "ParentItem 10000000\n";
    // The bone has no BoneStrength line, so its strength is expected to keep the default of 1. Its
    // target is the Swing null.
    text += "AddBone 40000000\nBoneName Branch\nBoneRestPosition 1 2 3\nBoneRestDirection 90 0 -45\n"
            "BoneRestLength 2.5\nScaleBoneStrength 0.5\nTargetItem 10000001\nParentItem 10000000\n";
    // Lights: a spot with a fixed intensity, a pulsing point light, a projector, a parented light.
    text += "\nAddLight 20000000\nLightName Moon\nShowLight 0 7\nLightMotion\nNumChannels 9\n";
    // Channel 1 at 10 becomes the light position (0, 10, 0). Channel 6 at 3 is kept in
    // transform.scale but does not set a scale flag.
    text += channel(1, {{std::array<float, 3>{10, 0, 0}}});
    text += channel(6, {{std::array<float, 3>{3, 0, 0}}});
    // Angles are given in degrees: 30 becomes 0.5235988 rad and the edge angle 5 becomes 5 ·
    // 0.017453292.
    text += "LightColor 1 0.5 0.25\nLightIntensity 0.8\nLightType 2\nLightFalloffType 2\nLightRange 12\n"
            "LightConeAngle 30\nLightEdgeAngle 5\nShadowType 1\n";
    // The intensity comes only as an envelope, with keys 0.5 at 0 and 1 at 2 and post behaviour 3,
    // so the plain intensity field stays 0.
    text += "\nAddLight 20000001\nLightName Pulse\nLightColor 1 1 1\n"
            "LightIntensity (envelope)\n{ Envelope\n  2\n  Key 0.5 0 0 0 0 0 0 0 0 0\n  Key 1 2 0 0 0 0 0 0 0 0\n"
            "  Behaviors 1 3\n}\nLightType 1\nLightRange 4\n";
    // A LightProjImage block turns the light into type 5 even though LightType says 2.
    text += "\nAddLight 20000002\nLightName Slides\nLightType 2\nLightConeAngle 20\nLightRange 8\n"
            "LightProjImage\n{ ImageRef\n  \"images/slides/stars.png\"\n}\n";
    // Lantern's parent is Swing, so createLights, which builds only top-level lights, leaves it
    // out.
    text += "\nAddLight 20000003\nLightName Lantern\nLightType 1\nParentItem 10000001\n";
    text += "\nAddCamera 30000000\nCameraName Camera\nCameraMotion\nNumChannels 6\n";
    // The camera's channel 2 moves from -5 to -10 between frames 0 and 4; channel 3 holds 0.5
    // throughout.
    text += channel(2, {{-5, 0, 0}, {-10, 4, 3}});
    text += channel(3, {{0.5f, 0, 0}, {0.5f, 4, 3}});
    return text;
}

void writeGzip(const std::filesystem::path& file, const std::string& text)
{
    gzFile out = gzopen(file.c_str(), "wb");
    // ASSERT in a void helper ends only this helper on failure, so gzclose is skipped and the
    // calling test's later checks still run.
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(out);
}

// Everything the reader keeps of an item, as one comparable line.
std::string describe(const SceneItem& item)
{
    std::ostringstream text;
    // Items from the plain and gzip loads can be compared field by field as one string. The parent
    // is written by name or as "-", and each channel by its key count, with -1 where there is no
    // envelope.
    text << item.kind << " " << std::hex << item.id << std::dec << " '" << item.name << "' '" << item.line << "' "
         << item.parentId << " " << item.layer << " " << item.channelCount << " " << item.pivot.x << ","
         << item.pivot.y << "," << item.pivot.z << " " << item.lightType << " " << item.lightIntensity << " "
         << item.coneAngle << " " << item.projectorImage << " " << item.boneStrength << " "
         << item.scaleBoneStrength << " " << item.targetId << " parent:" << (item.parentItem ? item.parentItem->name : "-");
    for (const Ref<Envelope>& envelope : item.channels)
        text << " " << (envelope ? envelope->keyCount() : -1);
    for (bool animated : item.animated)
        text << (animated ? "A" : "-");
    return text.str();
}

struct Loaded {
    // Every load writes to the same scene.lws in this one folder, so a second load replaces the
    // first file's text.
    TempDir dir;
    // Built with 160, the per-minute rate from which the channels test derives key times.
    Ref<LightwaveSceneLoader> loader{new LightwaveSceneLoader(160.0f)};

    bool load(const std::string& text)
    {
        writeFile(dir / "scene.lws", text);
        return loader->open((dir / "scene.lws").string());
    }
    // The id goes through ids() to an index and then through items() to the item. Both calls use
    // at(), so an unknown id throws and the test fails rather than reading past the end.
    const SceneItem& item(uint32_t id) const { return loader->items().at(loader->ids().at(id)); }
};

// A texture with a size but no GL object: enough for the aspect of a projector.
class SizedTexture : public Texture2D {
public:
    // prepareCreate gives the texture a width and height without creating a GL object, which is
    // all a projector's aspect calculation reads.
    SizedTexture(int width, int height) { prepareCreate(width, height, 1, FormatRGBA8888); }
};

template <class T>
int countControllers(const Node& node)
{
    // Counts the controllers whose dynamic type is T or derives from it.
    int found = 0;
    for (const Ref<Controller>& controller : node.controllers)
        if (dynamic_cast<T*>(controller.get()))
            ++found;
    return found;
}
}

TEST(LightwaveSceneLoader, ReadsItemsInFileOrder)
{
    Loaded scene;
    ASSERT_TRUE(scene.load(sceneText()));
    const auto& items = scene.loader->items();
    // Eight items are expected, in file order: the layer, null, bone, four lights and the camera.
    ASSERT_EQ(items.size(), 8u);
    const int kinds[] = {2, 3, 4, 1, 1, 1, 1, 0};
    const char* names[] = {"tree.lwo", "Swing", "Branch", "Moon", "Pulse", "Slides", "Lantern", "Camera"};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, kinds[i]) << i;
        EXPECT_EQ(items[i].name, names[i]) << i;
    }
    const SceneItem& layer = scene.item(0x10000000);
    EXPECT_EQ(layer.layer, 2);
    EXPECT_EQ(layer.line, "tree.lwo");
    EXPECT_EQ(layer.channelCount, 9);
    EXPECT_EQ(layer.pivot, Vector3(0.25f, 0, -1));
    ASSERT_TRUE(layer.dissolve);
    EXPECT_EQ(layer.dissolve->keyCount(), 2);
    // For the null, line holds the whole AddNullObject line; for the light, it holds the LightName
    // line, which is the last line read for it.
    EXPECT_EQ(scene.item(0x10000001).line, "AddNullObject 10000001 Swing");
    EXPECT_EQ(scene.item(0x20000000).line, "LightName Moon");
    EXPECT_EQ(scene.item(0x30000000).name, "Camera");
}

TEST(LightwaveSceneLoader, LightFields)
{
    Loaded scene;
    ASSERT_TRUE(scene.load(sceneText()));
    const SceneItem& moon = scene.item(0x20000000);
    EXPECT_EQ(moon.lightColour, Vector3(1, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(moon.lightIntensity, 0.8f);
    EXPECT_EQ(moon.lightType, 2);
    EXPECT_EQ(moon.falloffType, 2);
    EXPECT_EQ(moon.lightRange, 12.0f);
    EXPECT_EQ(moon.coneAngle, 0.5235988f);
    EXPECT_EQ(moon.edgeAngle, 5.0f * 0.017453292f);
    EXPECT_EQ(moon.shadowType, 1);

    // The envelope keyword wins over the plain one it contains.
    const SceneItem& pulse = scene.item(0x20000001);
    // The envelope keyword "LightIntensity (envelope)" also contains the plain keyword, yet
    // lightIntensity stays 0 and the envelope is kept.
    EXPECT_EQ(pulse.lightIntensity, 0.0f);
    ASSERT_TRUE(pulse.intensityEnvelope);
    EXPECT_EQ(pulse.intensityEnvelope->keyCount(), 2);
    EXPECT_EQ(pulse.intensityEnvelope->postBehaviour, 3);
    EXPECT_EQ(pulse.lightType, 1);

    // The quoted path loses its folders and extension; a projector makes type 5.
    const SceneItem& slides = scene.item(0x20000002);
    // From "images/slides/stars.png" the folders and extension are dropped, leaving "stars".
    EXPECT_EQ(slides.projectorImage, "stars");
    EXPECT_EQ(slides.lightType, 5);
    EXPECT_EQ(slides.lightRange, 8.0f);
}

TEST(LightwaveSceneLoader, BoneFields)
{
    Loaded scene;
    ASSERT_TRUE(scene.load(sceneText()));
    const SceneItem& bone = scene.item(0x40000000);
    EXPECT_EQ(bone.boneRestPosition, Vector3(1, 2, 3));
    // Rest directions are degrees read as radians: 90 gives 1.5707964 and -45 gives -0.7853982.
    EXPECT_FLOAT_EQ(bone.boneRestDirection.x, 1.5707964f);
    EXPECT_FLOAT_EQ(bone.boneRestDirection.z, -0.7853982f);
    EXPECT_EQ(bone.boneRestLength, 2.5f);
    EXPECT_EQ(bone.scaleBoneStrength, 0.5f);
    EXPECT_EQ(bone.boneStrength, 1.0f);
    EXPECT_EQ(bone.targetId, 0x10000001);
}

TEST(LightwaveSceneLoader, ChannelsAndTheTimeRate)
{
    Loaded scene;
    ASSERT_TRUE(scene.load(sceneText()));
    const SceneItem& swing = scene.item(0x10000001);
    EXPECT_EQ(swing.channelCount, 9);
    ASSERT_TRUE(swing.channels[0]);
    ASSERT_TRUE(swing.channels[3]);
    EXPECT_FALSE(swing.channels[1]);
    EXPECT_TRUE(swing.animated[0]);
    EXPECT_TRUE(swing.animated[1]);
    EXPECT_FALSE(swing.animated[2]);
    // A key at 2 read at 160 per minute: 160 · 0.016666668 · 2 in single precision.
    EXPECT_EQ(swing.channels[0]->lastKey()->time, 5.3333335f);
    EXPECT_EQ(swing.channels[0]->lastKey()->shape, 3);

    // One key is no animation.
    const SceneItem& layer = scene.item(0x10000000);
    ASSERT_TRUE(layer.channels[0]);
    EXPECT_EQ(layer.channels[0]->keyCount(), 1);
    EXPECT_FALSE(layer.animated[0]);
}

TEST(LightwaveSceneLoader, LinksParentsAndChildrenInItemOrder)
{
    Loaded scene;
    // An extra null is appended whose parent id matches no item.
    ASSERT_TRUE(scene.load(sceneText() + "AddNullObject 10000009 Orphan\nParentItem 77777777\n"));
    const SceneItem& layer = scene.item(0x10000000);
    ASSERT_TRUE(layer.firstChildItem);
    EXPECT_EQ(layer.firstChildItem->name, "Swing");
    ASSERT_TRUE(layer.firstChildItem->nextSiblingItem);
    EXPECT_EQ(layer.firstChildItem->nextSiblingItem->name, "Branch");
    EXPECT_EQ(layer.firstChildItem->nextSiblingItem->nextSiblingItem, nullptr);
    // Lantern's parentItem points at the Swing entry in items(), so the address taken through
    // item() matches it.
    EXPECT_EQ(scene.item(0x20000003).parentItem, &scene.item(0x10000001));
    // An id that names no item leaves the item at the top.
    EXPECT_EQ(scene.item(0x10000009).parentItem, nullptr);
    EXPECT_EQ(scene.item(0x10000009).parentId, 0x77777777);
}

TEST(LightwaveSceneLoader, PlainAndCompressedGiveTheSameItems)
{
    Loaded plain;
    ASSERT_TRUE(plain.load(sceneText()));
    TempDir dir;
    // The same text is written gzip-compressed and read by a second loader, then every item and
    // the id map are compared with the plain read.
    writeGzip(dir / "scene.lws.gz", sceneText());
    LightwaveSceneLoader compressed(160.0f);
    ASSERT_TRUE(compressed.open((dir / "scene.lws.gz").string()));
    ASSERT_EQ(compressed.items().size(), plain.loader->items().size());
    for (size_t i = 0; i < compressed.items().size(); ++i)
        EXPECT_EQ(describe(compressed.items()[i]), describe(plain.loader->items()[i]));
    EXPECT_EQ(compressed.ids(), plain.loader->ids());
}

TEST(LightwaveSceneLoader, RefusesMissingFilesAndWrongHeadersSilently)
{
    TestLog log;
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"wrong first line", "LWOB\n5\nAddCamera 30000000\n"},
        {"wrong version", "LWSC\n3\nAddCamera 30000000\n"},
        {"no version", "LWSC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded scene;
        // A valid scene is loaded first, so the empty checks also show that a failed open discards
        // the items and ids of the earlier load.
        ASSERT_TRUE(scene.load(sceneText()));
        EXPECT_FALSE(scene.load(c.text));
        EXPECT_TRUE(scene.loader->items().empty());
        EXPECT_TRUE(scene.loader->ids().empty());
    }
    LightwaveSceneLoader loader(160.0f);
    EXPECT_FALSE(loader.open("/nonexistent/scene.lws"));
    // None of the rejected headers, nor the missing file, writes a log line.
    EXPECT_TRUE(log.lines().empty());
}

TEST(LightwaveSceneLoader, ReportsADecompressionError)
{
    TestLog log;
    TempDir dir;
    std::string text = sceneText();
    for (int i = 0; i < 50; ++i)
        text += "AddNullObject 1000" + std::to_string(1000 + i) + " Filler\n";
    writeGzip(dir / "scene.gz", text);
    std::string bytes;
    {
        std::ifstream in(dir / "scene.gz", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Spoil the deflate data past the first lines, and separately cut the stream short.
    std::string spoiled = bytes;
    // The last 8 bytes, the gzip trailer, are left alone, so the fault sits in the deflate data
    // itself.
    for (size_t i = bytes.size() / 2; i < bytes.size() - 8; ++i)
        spoiled[i] = static_cast<char>(spoiled[i] ^ 0x5a);
    // The spoiled stream and a stream cut at half its length must each fail and leave no items.
    for (const std::string& broken : {spoiled, bytes.substr(0, bytes.size() / 2)}) {
        writeFile(dir / "broken.gz", broken);
        LightwaveSceneLoader loader(160.0f);
        EXPECT_FALSE(loader.open((dir / "broken.gz").string()));
        EXPECT_TRUE(loader.items().empty());
    }
    // The report is expected to name LightwaveSceneLoader::open, with at least four log lines over
    // the two failed opens.
    EXPECT_TRUE(log.contains("src/LightwaveSceneLoader : LightwaveSceneLoader::open +364"));
    EXPECT_GE(log.lines().size(), 4u);
}

TEST(LightwaveSceneLoader, LineEdgeCases)
{
    // CRLF line endings throughout, to check that the carriage return is cut from names and lines.
    const std::string header = "LWSC\r\n5\r\n";
    const struct {
        const char* name;
        std::string text;
        void (*check)(const Loaded&);
    } cases[] = {
        {"carriage returns are cut", header + "AddLight 20000000\r\nLightRange 3\r\nLightName Lamp\r\n",
         [](const Loaded& s) {
             EXPECT_EQ(s.item(0x20000000).name, "Lamp");
             EXPECT_EQ(s.item(0x20000000).line, "LightName Lamp");
         }},
        // The first 256 bytes are one line; the rest is read as the next one.
        {"long line continues", header + "AddLight 20000000\nLightIntensity 0.25" + std::string(237, ' ') + "LightRange 9\n",
         [](const Loaded& s) {
             EXPECT_EQ(s.item(0x20000000).lightIntensity, 0.25f);
             EXPECT_EQ(s.item(0x20000000).lightRange, 9.0f);
         }},
        {"property before any item", header + "LightColor 1 1 1\n" + channel(0, {{1, 0, 0}, {2, 1, 0}}) + "AddLight 20000000\n",
         [](const Loaded& s) {
             EXPECT_EQ(s.item(0x20000000).lightColour, Vector3(0, 0, 0));
             EXPECT_FALSE(s.item(0x20000000).channels[0]);
         }},
        {"channel out of range", header + "AddNullObject 10000000 N\n" + channel(9, {{1, 0, 0}, {2, 1, 0}}) +
             channel(-1, {{1, 0, 0}, {2, 1, 0}}) + "NumChannels 4\nLightRange 2\n",
         [](const Loaded& s) {
             const SceneItem& item = s.item(0x10000000);
             for (const Ref<Envelope>& envelope : item.channels)
                 EXPECT_FALSE(envelope);
             EXPECT_EQ(item.channelCount, 4);
             EXPECT_EQ(item.lightRange, 2.0f);
         }},
        {"unclosed envelope keeps its keys", header + "AddNullObject 10000000 N\nChannel 2\n{ Envelope\n  3\n"
             "  Key 1 0 3 0 0 0 0 0 0 0\n  Key 2 1 3 0 0 0 0 0 0 0",
         [](const Loaded& s) {
             const SceneItem& item = s.item(0x10000000);
             ASSERT_TRUE(item.channels[2]);
             EXPECT_EQ(item.channels[2]->keyCount(), 2);
             EXPECT_TRUE(item.animated[0]);
         }},
        // Without "{ Envelope" the block is not read: the envelope has no keys and gives 0.
        {"envelope without its brace line", header + "AddNullObject 10000000 N\nChannel 4\n  Key 1 0 3\nPivotPosition 1 2 3\n",
         [](const Loaded& s) {
             const SceneItem& item = s.item(0x10000000);
             ASSERT_TRUE(item.channels[4]);
             EXPECT_EQ(item.channels[4]->keyCount(), 0);
             EXPECT_EQ(item.channels[4]->evaluate(1.0f), 0.0f);
             EXPECT_EQ(item.pivot, Vector3(1, 2, 3));
         }},
        {"unclosed projector block", header + "AddLight 20000000\nLightType 1\nLightProjImage\n{ ImageRef\n  \"slide\"",
         [](const Loaded& s) {
             EXPECT_EQ(s.item(0x20000000).projectorImage, "slide\"");
             EXPECT_EQ(s.item(0x20000000).lightType, 5);
         }},
        {"projector path without folder or extension", header + "AddLight 20000000\nLightProjImage\n{\n\"./pic\"\n}\n",
         [](const Loaded& s) { EXPECT_EQ(s.item(0x20000000).projectorImage, "pic\""); }},
        {"an id given twice maps to the later item", header + "AddNullObject 10000000 First\nAddNullObject 10000000 Second\n",
         [](const Loaded& s) {
             EXPECT_EQ(s.loader->items().size(), 2u);
             EXPECT_EQ(s.item(0x10000000).name, "Second");
         }},
        {"an item that is its own parent stays at the top", header + "AddNullObject 10000000 Self\nParentItem 10000000\n",
         [](const Loaded& s) { EXPECT_EQ(s.item(0x10000000).parentItem, nullptr); }},
        {"keys out of order and 16-bit fields", header + "AddNullObject 10000000 N\nChannel 0\n{ Envelope\n  2\n"
             "  Key 5 2 65535 0 0 0 0 0 0 0\n  Key 1 1 -1\n  Behaviors -2 4\n}\n",
         [](const Loaded& s) {
             const Envelope& envelope = *s.item(0x10000000).channels[0];
             EXPECT_EQ(envelope.firstKey()->value, 1.0f);
             EXPECT_EQ(envelope.firstKey()->shape, 65535);
             EXPECT_EQ(envelope.lastKey()->shape, 65535);
             EXPECT_EQ(envelope.preBehaviour, 65534);
             EXPECT_EQ(envelope.postBehaviour, 4);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Loaded for each case, so no case sees the items of another.
        Loaded scene;
        ASSERT_TRUE(scene.load(c.text));
        c.check(scene);
    }
}

TEST(LightwaveSceneLoader, CreatesCamerasAtTheTopLevel)
{
    Loaded scene;
    ASSERT_TRUE(scene.load(sceneText() + "AddCamera 30000001\n"));
    Ref<Node> root(new Group());
    root->name = "root";
    std::vector<Ref<Camera>> cameras;
    // The arguments are the field of view, near plane and far plane, which the camera is expected
    // to keep as given.
    scene.loader->createCameras(root, cameras, 45.0f, 0.25f, 256.0f);
    ASSERT_EQ(cameras.size(), 2u);
    // Cameras are chained after root as its siblings, in file order, rather than placed under it.
    EXPECT_EQ(root->nextSibling.get(), cameras[0].get());
    EXPECT_EQ(cameras[0]->nextSibling.get(), cameras[1].get());
    const Camera& camera = *cameras[0];
    EXPECT_EQ(camera.fov, 45.0f);
    EXPECT_EQ(camera.nearPlane, 0.25f);
    EXPECT_EQ(camera.farPlane, 256.0f);
    EXPECT_EQ(camera.transform.flags, 0x43u);
    EXPECT_EQ(countControllers<CameraController>(camera), 1);

    // Keys at 0 and 4 frames: 4 · 160 / 60 beats; half way there.
    cameras[0]->update(5.3333335f);
    EXPECT_NEAR(camera.transform.position.z, -7.5f, 1e-5f);
    EXPECT_NEAR(camera.transform.rotation.x, 3.1415927f - 0.5f, 1e-6f);
}

TEST(LightwaveSceneLoader, CreatesTopLevelLightsOfKnownTypes)
{
    Loaded scene;
    std::string text = sceneText();
    // Adds lights with ids 21000000 to 21000007 of types 0, 3, 4, 6 and 7, each with range 6. Of
    // the top-level lights built, types 4 and 7 give nothing, so six are expected.
    for (int type : {0, 3, 4, 6, 7})
        text += "AddLight 2100000" + std::to_string(type) + "\nLightType " + std::to_string(type) + "\nLightRange 6\n";
    ASSERT_TRUE(scene.load(text));
    Ref<Node> root(new Group());
    EXPECT_EQ(scene.loader->createLights(root), 6);

    std::vector<Node*> lights;
    for (Node* n = root->nextSibling.get(); n; n = n->nextSibling.get())
        lights.push_back(n);
    // Moon (spot), Pulse (point), Slides (projector), 0 directional, 3 linear, 6 projector.
    // Lantern has a parent; types 4 and 7 have no light here.
    ASSERT_EQ(lights.size(), 6u);
    EXPECT_EQ(lights[0]->name, "Moon");
    EXPECT_EQ(lights[1]->name, "Pulse");
    EXPECT_EQ(lights[2]->name, "Slides");

    auto* moon = dynamic_cast<SpotLight*>(lights[0]);
    ASSERT_TRUE(moon);
    // The spot keeps range 12, and its inner cosine uses the cone angle minus the edge angle.
    EXPECT_EQ(moon->range, 12.0f);
    EXPECT_FLOAT_EQ(moon->outerCosine, std::cos(0.5235988f));
    EXPECT_FLOAT_EQ(moon->innerCosine, std::cos(0.5235988f - 5 * 0.017453292f));
    // A scale channel of 3 is read, then dropped: lights are never scaled.
    EXPECT_EQ(moon->transform.scale, Vector3(3, 1, 1));
    EXPECT_EQ(moon->transform.flags, Transform::HAS_TRANSLATION);
    EXPECT_EQ(moon->transform.position, Vector3(0, 10, 0));

    auto* pulse = dynamic_cast<PointLight*>(lights[1]);
    ASSERT_TRUE(pulse);
    EXPECT_EQ(countControllers<LightIntensityController>(*pulse), 1);
    pulse->update(0.0f);
    // At time 0 the controller sets the intensity to the first key's 0.5.
    EXPECT_FLOAT_EQ(pulse->intensity, 0.5f);

    auto* slides = dynamic_cast<ProjectiveLight*>(lights[2]);
    ASSERT_TRUE(slides);
    // Projector ranges are expected at 1.5 times the file value: 8 gives 12 here, and 6 gives 9
    // for the type-6 projector below.
    EXPECT_FLOAT_EQ(slides->range, 12.0f);
    // The cone of 20 degrees is turned to radians and back into degrees for fov.
    EXPECT_FLOAT_EQ(slides->fov, 20 * 0.017453292f * 57.29578f);
    EXPECT_EQ(slides->aspect, 1.0f);

    EXPECT_TRUE(dynamic_cast<DirectionalLight*>(lights[3]));
    auto* linear = dynamic_cast<LinearLight*>(lights[4]);
    ASSERT_TRUE(linear);
    // Range 6 gives a linear light of length 6 and radius 3.
    EXPECT_EQ(linear->length, 6.0f);
    EXPECT_EQ(linear->radius, 3.0f);
    auto* second = dynamic_cast<ProjectiveLight*>(lights[5]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->range, 9.0f);
}

TEST(LightwaveSceneLoader, SetupNodeFlagsAndControllers)
{
    Loaded scene;
    std::string text = "LWSC\n5\n";
    // Animated position and rotation, a static offset scale and a pivot.
    text += "AddNullObject 10000000 Both\n" + channel(0, {{0, 0, 3}, {2, 1, 3}}) + channel(4, {{0.5f, 0, 3}, {1, 1, 3}}) +
            channel(7, {{2, 0, 0}}) + "PivotPosition 0 0.00002 0\n";
    text += "AddNullObject 10000001 Turning\n" + channel(5, {{0, 0, 3}, {1, 1, 3}}) + channel(8, {{1, 0, 3}, {3, 1, 3}});
    // Values within 0.00001 of the identity set no flag.
    text += "AddNullObject 10000002 Still\n" + channel(1, {{0.000009f, 0, 0}}) + channel(6, {{1.000009f, 0, 0}}) +
            "PivotPosition 0.000005 0 0\n";
    ASSERT_TRUE(scene.load(text));

    Group both;
    scene.loader->setupNode(both, scene.item(0x10000000));
    EXPECT_EQ(both.transform.flags, Transform::ANIMATED | Transform::HAS_TRANSLATION | Transform::HAS_ROTATION |
                                        Transform::HAS_SCALE | Transform::HAS_PIVOT);
    // Channel 4 at 0.5 is expected to give rotation y of -0.5, and channel 7 at 2 a scale y of 2;
    // one PositionRotationController serves both animated groups.
    EXPECT_EQ(both.transform.rotation, Vector3(0, -0.5f, 0));
    EXPECT_EQ(both.transform.scale, Vector3(1, 2, 1));
    EXPECT_EQ(countControllers<PositionRotationController>(both), 1);
    EXPECT_EQ(both.controllers.size(), 1u);

    Group turning;
    scene.loader->setupNode(turning, scene.item(0x10000001));
    // Rotation and scale each get their own controller.
    EXPECT_EQ(turning.transform.flags, Transform::ANIMATED | Transform::HAS_ROTATION | Transform::HAS_SCALE);
    EXPECT_EQ(countControllers<RotationController>(turning), 1);
    EXPECT_EQ(countControllers<ScaleController>(turning), 1);

    Group still;
    // LOCAL_CACHED is set beforehand to show that setupNode replaces the flags outright: all
    // values are within 0.00001 of the identity, so the flags end at 0.
    still.transform.flags = Transform::LOCAL_CACHED;
    scene.loader->setupNode(still, scene.item(0x10000002));
    EXPECT_EQ(still.transform.flags, 0u);
    EXPECT_TRUE(still.controllers.empty());
}

TEST(LightwaveSceneLoader, ProjectorTexturesAndTheirAspect)
{
    Loaded scene;
    std::string text = "LWSC\n5\n";
    // Four projectors are set up: one whose image is in the registry, one whose image is not, one
    // named by type with no image, and one whose block is followed by LightType 6.
    text += "AddLight 20000000\nLightProjImage\n{\n\"images/stars.png\"\n}\n";   // in the registry
    text += "AddLight 20000001\nLightProjImage\n{\n\"images/moon.png\"\n}\n";    // not in it
    text += "AddLight 20000002\nLightType 5\n";                                     // no image named
    // A block makes type 5; a type line after it has the last word.
    text += "AddLight 20000003\nLightProjImage\n{\n\"stars.png\"\n}\nLightType 6\n";
    ASSERT_TRUE(scene.load(text));

    // Without a registry or textures every projector is square and bare.
    {
        Ref<Node> root(new Group());
        ASSERT_EQ(scene.loader->createLights(root), 4);
        for (Node* n = root->nextSibling.get(); n; n = n->nextSibling.get()) {
            auto* light = dynamic_cast<ProjectiveLight*>(n);
            ASSERT_TRUE(light);
            EXPECT_EQ(light->aspect, 1.0f);
            EXPECT_FALSE(light->texture);
        }
    }

    // stars is 256×128, so its aspect is 2. The fallback is 100×400, so any light that falls back
    // to it gets 0.25. The second texture is 64×32 but is expected to leave type 6 square.
    Registry<Texture> registry;
    Ref<Texture> stars(new SizedTexture(256, 128));
    registry.add("stars", stars);
    Ref<Texture> fallback(new SizedTexture(100, 400));
    Ref<Texture> second(new SizedTexture(64, 32));
    scene.loader->setTextureRegistry(&registry);
    scene.loader->defaultProjectorTexture = fallback;
    scene.loader->secondProjectorTexture = second;
    Ref<Node> root(new Group());
    ASSERT_EQ(scene.loader->createLights(root), 4);
    std::vector<ProjectiveLight*> lights;
    for (Node* n = root->nextSibling.get(); n; n = n->nextSibling.get())
        lights.push_back(dynamic_cast<ProjectiveLight*>(n));
    ASSERT_EQ(lights.size(), 4u);
    EXPECT_EQ(lights[0]->texture, stars);
    EXPECT_EQ(lights[0]->aspect, 2.0f);
    EXPECT_EQ(lights[1]->texture, fallback);
    EXPECT_EQ(lights[1]->aspect, 0.25f);
    EXPECT_EQ(lights[2]->texture, fallback);
    // Type 6 always takes the second texture and stays square.
    EXPECT_EQ(lights[3]->texture, second);
    EXPECT_EQ(lights[3]->aspect, 1.0f);

    // A texture that has no size yet does not make the aspect infinite.
    scene.loader->defaultProjectorTexture = new Texture2D();
    Ref<Node> again(new Group());
    scene.loader->createLights(again);
    EXPECT_EQ(dynamic_cast<ProjectiveLight*>(again->nextSibling->nextSibling.get())->aspect, 1.0f);
}

// LightWave scene reader: the keyword table, envelope and projector blocks,
// item linking, and the camera and light nodes built from the items.
#include "content/LightwaveSceneLoader.h"

#include "core/Log.h"
#include "scene/CameraController.h"
#include "scene/DirectionalLight.h"
#include "scene/LightIntensityController.h"
#include "scene/LinearLight.h"
#include "scene/PointLight.h"
#include "scene/PositionController.h"
#include "scene/PositionRotationController.h"
#include "scene/ProjectiveLight.h"
#include "scene/RotationController.h"
#include "scene/ScaleController.h"
#include "scene/SpotLight.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Longest piece read as one line; the rest of a longer line is the next line.
constexpr size_t LINE_LIMIT = 256;
// Used by the rest-direction, cone-angle and edge-angle lines, which the file gives in degrees and
// the items keep in radians.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// Per-component tolerance for "still at its identity value", so that a pivot of (0, 0.000005, 0)
// sets no flag.
constexpr float IDENTITY_EPSILON = 0.00001f;

// True as soon as any one of the three components is more than IDENTITY_EPSILON away from the
// identity; setupNode uses it to decide which transform flags to set.
bool differs(const Vector3& value, const Vector3& identity)
{
    return std::fabs(value.x - identity.x) > IDENTITY_EPSILON || std::fabs(value.y - identity.y) > IDENTITY_EPSILON
           || std::fabs(value.z - identity.z) > IDENTITY_EPSILON;
}

// A channel the file never gave has no envelope; it then counts as the fallback, 0 for position
// and rotation and 1 for scale.
float evaluateAtZero(const Ref<Envelope>& envelope, float fallback)
{
    return envelope ? envelope->evaluate(0.0f) : fallback;
}
}

// Lines from a gzip (or plain) file, read byte by byte.
class LightwaveSceneLoader::LineReader {
public:
    // The reader does not close the file: open closes it after readItems returns.
    explicit LineReader(gzFile input) : file(input) {}

    // False when the file was already exhausted (nothing left to read).
    bool next(std::string& line)
    {
        // The line is emptied even on a false return, so callers never see stale text.
        line.clear();
        if (exhausted)
            return false;
        bool readAny = false;
        // When the limit is reached the newline is not consumed, so a 300-character line comes
        // back as 256 characters and then a second line of 44.
        while (line.size() < LINE_LIMIT) {
            const int c = gzgetc(file);
            if (c == -1) {
                exhausted = true;
                break;
            }
            readAny = true;
            if (c == '\n')
                break;
            line.push_back(static_cast<char>(c));
        }
        // Everything from the first carriage return on is dropped, which turns CRLF endings into
        // plain lines.
        const size_t carriageReturn = line.find('\r');
        if (carriageReturn != std::string::npos)
            line.resize(carriageReturn);
        // An empty line inside the file still gives true, because its newline was read; a last
        // line without a newline gives true once, and only the following call gives false.
        return readAny || !exhausted;
    }

    // gzeof also catches a last line that ended exactly at the end of the stream without setting
    // exhausted.
    bool finished() const { return exhausted || gzeof(file); }

    // zlib's error text when it reports something other than success or end of stream.
    bool failed(std::string& message) const
    {
        // The code starts at Z_OK so that a gzerror that leaves it untouched counts as no error.
        int code = Z_OK;
        const char* text = gzerror(file, &code);
        if (code == Z_OK || code == Z_STREAM_END)
            return false;
        // A null text becomes an empty message rather than being dereferenced.
        message = text ? text : "";
        return true;
    }

private:
    gzFile file;
    bool exhausted = false;
};

// The rate is only used by readEnvelope, to scale every key time as it is read.
LightwaveSceneLoader::LightwaveSceneLoader(float timeRate) : rate(timeRate) {}

SceneItem* LightwaveSceneLoader::currentItem()
{
    // current is -1 until the first Add line of a file, so keyword lines before any item find no
    // item and are skipped.
    return current >= 0 ? &sceneItems[static_cast<size_t>(current)] : nullptr;
}

bool LightwaveSceneLoader::open(const std::string& path)
{
    // The state of a previous file is dropped before reading, so items from two files never mix.
    sceneItems.clear();
    idMap.clear();
    current = -1;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return false;
    LineReader reader(file);
    const bool ok = readItems(reader);
    gzclose(file);
    // A failed read leaves no half-filled item list; linkItems runs only after a complete read.
    if (!ok) {
        sceneItems.clear();
        idMap.clear();
        current = -1;
        return false;
    }
    linkItems();
    return true;
}

bool LightwaveSceneLoader::readItems(LineReader& reader)
{
    std::string line;
    // The first line must begin with "LWSC" and the second with "5"; anything else ends the read
    // before any item is made.
    if (!reader.next(line) || line.compare(0, 4, "LWSC") != 0)
        return false;
    if (!reader.next(line) || line.compare(0, 1, "5") != 0)
        return false;
    for (;;) {
        // The line is handled before the error check, so a line that arrived just before a zlib
        // error has already been applied when false is returned.
        const bool gotLine = reader.next(line);
        if (gotLine)
            processLine(reader, line);
        std::string message;
        if (reader.failed(message)) {
            Log::instance().report("src/LightwaveSceneLoader", "LightwaveSceneLoader::open", 364, message);
            return false;
        }
        // Reading stops either when no line came or when the stream reports its end after the last
        // line.
        if (!gotLine || reader.finished())
            return true;
    }
}

// Appends the item and makes it the current one, so the property lines that follow in the file set
// its fields.
SceneItem& LightwaveSceneLoader::newItem(int kind, uint32_t id, const std::string& name, const std::string& line)
{
    SceneItem item;
    item.kind = kind;
    item.id = id;
    item.name = name;
    item.line = line;
    sceneItems.push_back(std::move(item));
    // push_back can move the vector's storage, so item pointers taken earlier must not be kept
    // across this call.
    current = static_cast<int>(sceneItems.size()) - 1;
    // A repeated id overwrites the map entry: parent and target lookups then find the later item.
    idMap[id] = current;
    return sceneItems.back();
}

void LightwaveSceneLoader::processLine(LineReader& reader, const std::string& line)
{
    enum Keyword {
        ADD_NULL_OBJECT,
        ADD_BONE,
        BONE_NAME,
        BONE_REST_POSITION,
        BONE_REST_DIRECTION,
        BONE_REST_LENGTH,
        SCALE_BONE_STRENGTH,
        BONE_STRENGTH,
        ADD_LIGHT,
        LIGHT_NAME,
        SHADOW_TYPE,
        LIGHT_COLOR,
        LIGHT_INTENSITY_ENVELOPE,
        LIGHT_INTENSITY,
        LIGHT_TYPE,
        LIGHT_FALLOFF_TYPE,
        LIGHT_RANGE,
        LIGHT_CONE_ANGLE,
        LIGHT_EDGE_ANGLE,
        LIGHT_PROJ_IMAGE,
        ADD_CAMERA,
        OBJECT_DISSOLVE_ENVELOPE,
        LOAD_OBJECT_LAYER,
        NUM_CHANNELS,
        CHANNEL,
        TARGET_ITEM,
        PARENT_ITEM,
        PIVOT_POSITION,
        KEYWORD_COUNT
    };
    // Tested in this order, first match wins: a keyword that contains
    // another ("ScaleBoneStrength", "LightIntensity (envelope)") comes first.
    static const char* const KEYWORDS[] = {
        "AddNullObject ", "AddBone", "BoneName", "BoneRestPosition", "BoneRestDirection", "BoneRestLength",
        "ScaleBoneStrength", "BoneStrength", "AddLight", "LightName", "ShadowType", "LightColor",
        "LightIntensity (envelope)", "LightIntensity", "LightType", "LightFalloffType", "LightRange",
        "LightConeAngle", "LightEdgeAngle", "LightProjImage", "AddCamera", "ObjectDissolve (envelope)",
        "LoadObjectLayer ", "NumChannels ", "Channel ", "TargetItem", "ParentItem", "PivotPosition ",
    };
    static_assert(sizeof KEYWORDS / sizeof KEYWORDS[0] == KEYWORD_COUNT);

    int keyword = 0;
    size_t position = std::string::npos;
    // The keyword may appear anywhere in the line, not only at its start.
    for (; keyword < KEYWORD_COUNT; ++keyword) {
        position = line.find(KEYWORDS[keyword]);
        if (position != std::string::npos)
            break;
    }
    if (keyword == KEYWORD_COUNT)
        return;
    // text starts at the keyword, so every "%*s" below skips the keyword's first word and the
    // numbers come next.
    const std::string text = line.substr(position);
    const char* from = text.c_str();
    SceneItem* item = currentItem();

    switch (keyword) {
    case ADD_NULL_OBJECT: {
        unsigned id = 0;
        char word[LINE_LIMIT + 1] = "";
        // The id is hexadecimal and the name is the first word after it, at most 256 characters; a
        // missing name leaves it empty.
        std::sscanf(from, "%*s %X %256s", &id, word);
        newItem(SceneItem::NULL_OBJECT, id, word, text);
        return;
    }
    case ADD_BONE: {
        unsigned id = 0;
        std::sscanf(from, "%*s %X", &id);
        newItem(SceneItem::BONE, id, "", text);
        return;
    }
    case ADD_LIGHT: {
        unsigned id = 0;
        std::sscanf(from, "%*s %X", &id);
        newItem(SceneItem::LIGHT, id, "Light", text);
        return;
    }
    case ADD_CAMERA: {
        unsigned id = 0;
        std::sscanf(from, "%*s %X", &id);
        newItem(SceneItem::CAMERA, id, "Camera", text);
        return;
    }
    case LOAD_OBJECT_LAYER: {
        int layer = -1;
        unsigned id = 0;
        // The layer is decimal and the id hexadecimal; an absent layer stays -1.
        std::sscanf(from, "%*s %d %X", &layer, &id);
        // The name is what follows the last slash, or else the last space: "LoadObjectLayer 1
        // 10000000 Objects/ship.lwo" gives "ship.lwo", extension kept.
        size_t cut = text.rfind('/');
        if (cut == std::string::npos)
            cut = text.rfind(' ');
        const std::string name = text.substr(cut + 1);
        // The layer is set after newItem, on the reference it returns.
        newItem(SceneItem::OBJECT_LAYER, id, name, name).layer = layer;
        return;
    }
    case LIGHT_PROJ_IMAGE: {
        // The block is consumed even without an item so that its lines are
        // not taken for keywords.
        const std::string image = readProjectorImage(reader);
        // Type 5 is the projector case of createLights; a later LightType line in the same item
        // overwrites it again, so whichever of the two comes last decides.
        if (item && !image.empty()) {
            item->projectorImage = image;
            item->lightType = 5;
        }
        return;
    }
    default:
        break;
    }

    // Everything below sets a property of the current item.
    if (!item)
        return;
    switch (keyword) {
    case BONE_NAME:
    case LIGHT_NAME: {
        char word[LINE_LIMIT + 1] = "";
        // Only the first word is kept, so a name with spaces is cut at the first one.
        if (std::sscanf(from, "%*s %256s", word) == 1) {
            item->name = word;
            if (keyword == LIGHT_NAME)
                item->line = text;
        }
        break;
    }
    case BONE_REST_POSITION:
        std::sscanf(from, "%*s %f %f %f", &item->boneRestPosition.x, &item->boneRestPosition.y,
                    &item->boneRestPosition.z);
        break;
    case BONE_REST_DIRECTION: {
        float degrees[3];
        const int read = std::sscanf(from, "%*s %f %f %f", &degrees[0], &degrees[1], &degrees[2]);
        // Only the components actually read are converted; the others keep their earlier values.
        for (int i = 0; i < read; ++i)
            item->boneRestDirection[i] = degrees[i] * DEGREES_TO_RADIANS;
        break;
    }
    case BONE_REST_LENGTH:
        std::sscanf(from, "%*s %f", &item->boneRestLength);
        break;
    case SCALE_BONE_STRENGTH:
        std::sscanf(from, "%*s %f", &item->scaleBoneStrength);
        break;
    case BONE_STRENGTH:
        std::sscanf(from, "%*s %f", &item->boneStrength);
        break;
    case SHADOW_TYPE:
        std::sscanf(from, "%*s %d", &item->shadowType);
        break;
    case LIGHT_COLOR:
        std::sscanf(from, "%*s %f %f %f", &item->lightColour.x, &item->lightColour.y, &item->lightColour.z);
        break;
    case LIGHT_INTENSITY_ENVELOPE:
        // The envelope block starts on the next line, which readEnvelope consumes.
        item->intensityEnvelope = readEnvelope(reader);
        break;
    case LIGHT_INTENSITY:
        std::sscanf(from, "%*s %f", &item->lightIntensity);
        break;
    case LIGHT_TYPE:
        std::sscanf(from, "%*s %d", &item->lightType);
        break;
    case LIGHT_FALLOFF_TYPE:
        std::sscanf(from, "%*s %d", &item->falloffType);
        break;
    case LIGHT_RANGE:
        std::sscanf(from, "%*s %f", &item->lightRange);
        break;
    case LIGHT_CONE_ANGLE: {
        float degrees;
        if (std::sscanf(from, "%*s %f", &degrees) == 1)
            item->coneAngle = degrees * DEGREES_TO_RADIANS;
        break;
    }
    case LIGHT_EDGE_ANGLE: {
        float degrees;
        if (std::sscanf(from, "%*s %f", &degrees) == 1)
            item->edgeAngle = degrees * DEGREES_TO_RADIANS;
        break;
    }
    case OBJECT_DISSOLVE_ENVELOPE:
        item->dissolve = readEnvelope(reader);
        break;
    case NUM_CHANNELS:
        std::sscanf(from, "%*s %d", &item->channelCount);
        break;
    case CHANNEL: {
        int channel = -1;
        // A number outside 0-8 names no channel: the line is ignored.
        if (std::sscanf(from, "%*s %d", &channel) != 1 || channel < 0 || channel >= SceneItem::CHANNEL_COUNT)
            break;
        // readEnvelope never returns null, so the key count below can always be asked.
        Ref<Envelope> envelope = readEnvelope(reader);
        item->channels[channel] = envelope;
        // Channels 0-2, 3-5 and 6-8 are the position, rotation and scale groups; a group counts as
        // animated once any of its channels has two or more keys, since one key is a constant.
        if (envelope->keyCount() >= 2)
            item->animated[channel / 3] = true;
        break;
    }
    case TARGET_ITEM: {
        unsigned id;
        if (std::sscanf(from, "%*s %X", &id) == 1)
            item->targetId = static_cast<int32_t>(id);
        break;
    }
    case PARENT_ITEM: {
        unsigned id;
        if (std::sscanf(from, "%*s %X", &id) == 1)
            item->parentId = static_cast<int32_t>(id);
        break;
    }
    case PIVOT_POSITION:
        std::sscanf(from, "%*s %f %f %f", &item->pivot.x, &item->pivot.y, &item->pivot.z);
        break;
    default:
        break;
    }
}

// Reads the block that follows an envelope keyword and returns a new envelope, empty if no block
// follows.
Ref<Envelope> LightwaveSceneLoader::readEnvelope(LineReader& reader)
{
    Ref<Envelope> envelope(new Envelope());
    std::string line;
    // The line read here is consumed even when it does not open an envelope.
    if (!reader.next(line) || line.find("{ Envelope") == std::string::npos)
        return envelope;
    // The key count: the keys themselves say how many there are.
    if (!reader.next(line))
        return envelope;
    // Key times are scaled by timeRate / 60: with a rate of 160, a key at 3 seconds lands at 8.
    const float timeFactor = rate * 0.016666668f;
    // An unclosed block ends with the file, keeping the keys read so far.
    while (reader.next(line)) {
        size_t position = line.find("Key ");
        if (position != std::string::npos) {
            EnvelopeKey key;
            // Starting from the key's own value keeps the default shape when the line has no shape
            // field.
            short shape = static_cast<short>(key.shape);
            std::sscanf(line.c_str() + position, "%*s %f %f %hd %f %f %f %f %f %f %f", &key.value, &key.time, &shape,
                        &key.tension, &key.continuity, &key.bias, &key.param[0], &key.param[1], &key.param[2],
                        &key.param[3]);
            // A 16-bit field read into a 32-bit one whose upper half is zero.
            key.shape = static_cast<uint16_t>(shape);
            key.time *= timeFactor;
            envelope->addKey(key);
            continue;
        }
        // The pre and post behaviours keep their defaults when the line gives fewer than two
        // numbers.
        position = line.find("Behaviors ");
        if (position != std::string::npos) {
            short pre = static_cast<short>(envelope->preBehaviour);
            short post = static_cast<short>(envelope->postBehaviour);
            std::sscanf(line.c_str() + position, "%*s %hd %hd", &pre, &post);
            envelope->preBehaviour = static_cast<uint16_t>(pre);
            envelope->postBehaviour = static_cast<uint16_t>(post);
            continue;
        }
        // A closing brace ends the block; lines that are neither keys, behaviours nor braces are
        // skipped.
        if (line.find('}') != std::string::npos)
            break;
    }
    return envelope;
}

// Consumes the projector block after a LightProjImage line and returns the image name without
// folder or extension, or an empty string if no line holds a quote.
std::string LightwaveSceneLoader::readProjectorImage(LineReader& reader)
{
    std::string image;
    std::string line;
    int depth = 0;
    while (reader.next(line)) {
        const size_t quote = line.find('"');
        // A later quoted line replaces an earlier name, so the last one in the block wins.
        if (quote != std::string::npos) {
            const size_t slash = line.rfind('/');
            // The name starts after the last slash, or after the quote when there is none:
            // "Images/spot.png" in quotes gives "spot".
            const size_t start = slash != std::string::npos ? slash + 1 : quote + 1;
            size_t end = line.rfind('.');
            // A dot before the name (a "./" folder) is no extension.
            if (end == std::string::npos || end < start)
                end = line.size();
            image = line.substr(start, end - start);
        } else if (line.find('{') != std::string::npos) {
            ++depth;
        } else if (line.find('}') != std::string::npos) {
            // A closing brace at depth 0 also ends the read, so a block whose first line is
            // already a brace stops there.
            if (--depth <= 0)
                break;
        }
    }
    return image;
}

// Fills each item's parent, first-child and sibling pointers from the parent ids; these point into
// sceneItems and stay valid only until the next open.
void LightwaveSceneLoader::linkItems()
{
    // The last child of every item, so that appending stays linear.
    std::vector<SceneItem*> lastChild(sceneItems.size(), nullptr);
    for (SceneItem& item : sceneItems) {
        // -1 is the "no parent" value; an id with no item of its own is also treated as no parent.
        if (item.parentId == -1)
            continue;
        const auto found = idMap.find(static_cast<uint32_t>(item.parentId));
        if (found == idMap.end())
            continue;
        SceneItem* parent = &sceneItems[static_cast<size_t>(found->second)];
        // An item that names itself or one of its descendants as parent
        // would make the hierarchy a loop: it stays at the top.
        bool loop = false;
        // Only the already linked ancestors of the parent are walked, and those chains are
        // loop-free, so the walk ends.
        for (SceneItem* up = parent; up; up = up->parentItem)
            if (up == &item) {
                loop = true;
                break;
            }
        if (loop)
            continue;
        item.parentItem = parent;
        // lastChild is indexed like sceneItems, so the slot belongs to the parent, and children
        // keep their file order.
        SceneItem*& tail = lastChild[static_cast<size_t>(found->second)];
        if (tail)
            tail->nextSiblingItem = &item;
        else
            parent->firstChildItem = &item;
        tail = &item;
    }
}

void LightwaveSceneLoader::createCameras(const Ref<Node>& root, std::vector<Ref<Camera>>& cameras, float fov,
                                         float nearPlane, float farPlane)
{
    for (const SceneItem& item : sceneItems) {
        if (item.kind != SceneItem::CAMERA)
            continue;
        Ref<Camera> camera(new Camera(fov, nearPlane, farPlane));
        camera->name = item.name;
        // The flags are set directly rather than by setupNode, so camera items get no pivot, scale
        // or time-0 transform from their channels.
        camera->transform.flags = Transform::ANIMATED | Transform::HAS_ROTATION | Transform::HAS_TRANSLATION;
        camera->addController(Ref<Controller>(new CameraController(item.channels[0], item.channels[1],
                                                                   item.channels[2], item.channels[3],
                                                                   item.channels[4], item.channels[5])));
        cameras.push_back(camera);
        // Without a root the cameras are only returned in the vector.
        if (root)
            Node::addSibling(root.get(), camera.get(), true);
    }
}

int LightwaveSceneLoader::createLights(const Ref<Node>& root)
{
    int built = 0;
    for (const SceneItem& item : sceneItems) {
        // Lights that have a parent item are skipped, as are types that the switch does not
        // handle, which return to the loop without being counted.
        if (item.kind != SceneItem::LIGHT || item.parentId != -1)
            continue;
        Ref<Light> light;
        const Vector3& colour = item.lightColour;
        const float intensity = item.lightIntensity;
        switch (item.lightType) {
        case 0:
            light = new DirectionalLight(colour, intensity);
            break;
        case 1:
            light = new PointLight(colour, intensity, item.lightRange);
            break;
        case 2:
            light = new SpotLight(colour, intensity, item.lightRange, item.coneAngle, item.edgeAngle);
            break;
        case 3:
            // The linear light gets half its range as its second length.
            light = new LinearLight(colour, intensity, item.lightRange, item.lightRange * 0.5f);
            break;
        case 5:
        case 6: {
            Ref<Texture> image;
            float aspect = 1.0f;
            if (item.lightType == 6) {
                // Type 6 always uses the second projector texture, whatever image the item names,
                // and keeps the square aspect.
                image = secondProjectorTexture;
            } else {
                // Without a registry or an image name, or when the name is not registered, the
                // default projector texture is used.
                Texture* named = textures && !item.projectorImage.empty() ? textures->find(item.projectorImage) : nullptr;
                image = named ? Ref<Texture>(named) : defaultProjectorTexture;
                // A texture without a size yet would give an infinite aspect: square then.
                if (image && image->width() > 0 && image->height() > 0)
                    aspect = static_cast<float>(image->width()) / static_cast<float>(image->height());
            }
            // The range is enlarged by half, and the cone angle is passed both in radians and
            // scaled by 57.29578, the inverse of DEGREES_TO_RADIANS.
            light = new ProjectiveLight(colour, intensity, item.lightRange * 1.5f, item.coneAngle * 57.29578f,
                                       item.coneAngle, item.edgeAngle, aspect, image);
            break;
        }
        default:
            continue;
        }
        light->name = item.name;
        setupNode(*light, item);
        // Lights are never scaled.
        light->transform.flags &= ~Transform::HAS_SCALE;
        // The intensity controller is only added for a light that had a LightIntensity envelope
        // block.
        if (item.intensityEnvelope)
            light->addController(Ref<Controller>(new LightIntensityController(item.intensityEnvelope)));
        if (root)
            Node::addSibling(root.get(), light.get(), true);
        ++built;
    }
    return built;
}

// Rebuilds the transform flags from nothing, so any flags the node had before are lost.
void LightwaveSceneLoader::setupNode(Node& node, const SceneItem& item) const
{
    Transform& transform = node.transform;
    transform.flags = 0;
    transform.pivot = item.pivot;
    if (differs(transform.pivot, {0, 0, 0}))
        transform.flags |= Transform::HAS_PIVOT;

    transform.position = {evaluateAtZero(item.channels[0], 0.0f), evaluateAtZero(item.channels[1], 0.0f),
                          evaluateAtZero(item.channels[2], 0.0f)};
    if (differs(transform.position, {0, 0, 0}))
        transform.flags |= Transform::HAS_TRANSLATION;

    // Rotation channel values are negated when copied into the transform.
    transform.rotation = {-evaluateAtZero(item.channels[3], 0.0f), -evaluateAtZero(item.channels[4], 0.0f),
                          -evaluateAtZero(item.channels[5], 0.0f)};
    if (differs(transform.rotation, {0, 0, 0}))
        transform.flags |= Transform::HAS_ROTATION;

    // Missing scale channels count as 1, so an item without scale channels gets no HAS_SCALE.
    transform.scale = {evaluateAtZero(item.channels[6], 1.0f), evaluateAtZero(item.channels[7], 1.0f),
                       evaluateAtZero(item.channels[8], 1.0f)};
    if (differs(transform.scale, {1, 1, 1}))
        transform.flags |= Transform::HAS_SCALE;

    const Ref<Envelope>* c = item.channels;
    // With both position and rotation animated, a single combined controller is attached instead
    // of two separate ones.
    if (item.animated[0] && item.animated[1]) {
        transform.flags |= Transform::ANIMATED | Transform::HAS_TRANSLATION | Transform::HAS_ROTATION;
        node.addController(Ref<Controller>(new PositionRotationController(c[0], c[1], c[2], c[3], c[4], c[5])));
    } else if (item.animated[0]) {
        transform.flags |= Transform::ANIMATED | Transform::HAS_TRANSLATION;
        node.addController(Ref<Controller>(new PositionController(c[0], c[1], c[2])));
    } else if (item.animated[1]) {
        transform.flags |= Transform::ANIMATED | Transform::HAS_ROTATION;
        node.addController(Ref<Controller>(new RotationController(c[3], c[4], c[5])));
    }
    // Scale animation is independent of the other two groups and adds its own controller.
    if (item.animated[2]) {
        transform.flags |= Transform::ANIMATED | Transform::HAS_SCALE;
        node.addController(Ref<Controller>(new ScaleController(c[6], c[7], c[8])));
    }
}

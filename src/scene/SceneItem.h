// One item of a LightWave scene file (camera, light, object layer, null
// object or bone) as read, before any node is built from it.
#pragma once

#include "core/Object.h"
#include "core/Vector3.h"
#include "scene/Envelope.h"

#include <cstdint>
#include <string>

struct SceneItem {
    enum Kind {
        CAMERA = 0,
        LIGHT = 1,
        OBJECT_LAYER = 2,
        NULL_OBJECT = 3,
        BONE = 4,
        NONE = 5,
    };
    static constexpr int CHANNEL_COUNT = 9;

    // The id the file gave the item (the id map only keeps the latest item
    // of an id given twice).
    uint32_t id = 0;
    std::string name;
    // The creating (or "LightName") line from the keyword on.
    std::string line;
    int32_t parentId = -1;
    int32_t layer = -1;
    Ref<Envelope> dissolve;
    int32_t channelCount = 0;
    // 0-2 position x, y, z; 3-5 heading, pitch, bank (radians); 6-8 scale x, y, z.
    Ref<Envelope> channels[CHANNEL_COUNT];
    // Position, rotation and scale groups: set when a channel of the group has two keys or more.
    bool animated[3] = {false, false, false};
    Vector3 pivot{0, 0, 0};
    Vector3 lightColour{0, 0, 0};
    float lightIntensity = 0.0f;
    Ref<Envelope> intensityEnvelope;
    float lightRange = 0.0f;
    // Radians (degrees in the file).
    float coneAngle = 0.0f;
    float edgeAngle = 0.0f;
    int32_t lightType = 0;
    int32_t falloffType = 0;
    std::string projectorImage;
    int32_t shadowType = 0;
    Vector3 boneRestPosition{0, 0, 0};
    // Radians (degrees in the file).
    Vector3 boneRestDirection{0, 0, 0};
    float boneRestLength = 1.0f;
    float boneStrength = 1.0f;
    float scaleBoneStrength = 1.0f;
    int32_t targetId = -1;
    int32_t kind = NONE;

    // Set by linking once the whole file is read.
    SceneItem* parentItem = nullptr;
    SceneItem* firstChildItem = nullptr;
    SceneItem* nextSiblingItem = nullptr;
};

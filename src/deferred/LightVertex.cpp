// Light vertices, the gathering of a tree's lights and their type ranges.
#include "deferred/LightVertex.h"

#include "scene/AreaLight.h"
#include "scene/CubeLight.h"
#include "scene/LinearLight.h"
#include "scene/PointLight.h"
#include "scene/ProjectiveLight.h"
#include "scene/SpotLight.h"

#include <algorithm>
#include <cmath>

namespace {

void store(float out[3], const Vector3& value)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}

// Elements 0 to 2 form the first output component, so the matrix is read row by row.
Vector3 multiply(const Matrix3& matrix, const Vector3& v)
{
    return {matrix[0] * v.x + matrix[1] * v.y + matrix[2] * v.z, matrix[3] * v.x + matrix[4] * v.y + matrix[5] * v.z,
            matrix[6] * v.x + matrix[7] * v.y + matrix[8] * v.z};
}

Vector3 normalised(const Vector3& v)
{
    // For (0, 3, 4) the length is 5 and the result (0, 0.6, 0.8).
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A degenerate world matrix gives no direction rather than NaNs.
    return length > 0.0f ? v * (1.0f / length) : Vector3();
}

// The light's +z axis in world space: the third column of its world matrix.
Vector3 worldZ(const Light& light)
{
    const Matrix4& world = light.transform.world;
    return {world(0, 2), world(1, 2), world(2, 2)};
}

} // namespace

Matrix3 viewNormalMatrix(const Matrix4& view)
{
    // The transposed inverse keeps directions correct under non-uniform scale; for a pure rotation
    // it equals the rotation itself.
    return transpose(inverse3(upperLeft3x3(view)));
}

LightVertex lightVertex(Light& light, const Matrix4& view, const Matrix3& normalMatrix)
{
    LightVertex vertex{};
    // Every light gets its view-space position first; the directional case then overwrites it.
    store(vertex.position, transformPoint(view, light.transform.worldPosition));
    // A colour of (1, 0.5, 0) at intensity 2 is stored as (2, 1, 0).
    store(vertex.colour, light.colour * light.intensity);
    switch (light.type()) {
    case Light::DIRECTIONAL:
        // Left in world space; setCameraMatrices uploads the view normal matrix with which the
        // directional program converts it.
        store(vertex.position, normalised(worldZ(light)));
        store(vertex.parameters, {0, 0, 1});
        break;
    case Light::POINT: {
        const float range = static_cast<PointLight&>(light).range;
        store(vertex.parameters, {range, range, range});
        break;
    }
    case Light::SPOT: {
        const SpotLight& spot = static_cast<SpotLight&>(light);
        store(vertex.parameters, {spot.outerCosine, spot.innerCosine, spot.range});
        store(vertex.direction, multiply(normalMatrix, worldZ(light)));
        break;
    }
    case Light::AREA: {
        const float range = static_cast<AreaLight&>(light).range;
        store(vertex.parameters, {range, range, range});
        break;
    }
    case Light::LINEAR: {
        const LinearLight& linear = static_cast<LinearLight&>(light);
        store(vertex.parameters, {linear.length, linear.radius, 0});
        // The point at local z = length, taken to world space and then to view space: a length of
        // 2 starts from local (0, 0, 2).
        const Vector3 farEnd = transformPoint(light.transform.world, {0, 0, linear.length});
        store(vertex.direction, transformPoint(view, farEnd));
        break;
    }
    case Light::CUBE: {
        const float range = static_cast<CubeLight&>(light).range;
        store(vertex.parameters, {range, range, range});
        break;
    }
    // Ambient lights keep the zero parameters and direction of the value-initialised vertex.
    case Light::AMBIENT:
        break;
    case Light::PROJECTIVE: {
        ProjectiveLight& projector = static_cast<ProjectiveLight&>(light);
        // A side effect: renderProjectiveLights reads this texture matrix later in the same frame,
        // so the light buffer must be written before the light pass.
        projector.updateTextureMatrix(view);
        store(vertex.parameters, {projector.outerCosine, projector.innerCosine, projector.range});
        store(vertex.direction, multiply(normalMatrix, worldZ(light)));
        break;
    }
    }
    return vertex;
}

std::vector<Light*> gatherLights(Node* root)
{
    std::vector<Light*> lights;
    // An explicit stack: the tree's chains can be long.
    std::vector<Node*> pending;
    // A null root gives an empty list, which initiateLights reports as no lights.
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (Light::isLightKind(node->kind))
            lights.push_back(static_cast<Light*>(node));
        // The sibling is pushed before the child, so the child chain is popped first.
        if (node->nextSibling)
            pending.push_back(node->nextSibling.get());
        if (node->firstChild)
            pending.push_back(node->firstChild.get());
    }
    return lights;
}

void sortLights(std::vector<Light*>& lights)
{
    // Stable, so that equal lights keep their tree order from run to run.
    std::stable_sort(lights.begin(), lights.end(), [](const Light* a, const Light* b) {
        if (a->kind != b->kind)
            return a->kind < b->kind;
        // True only when a casts no shadows and b does, which keeps this a strict ordering within
        // one kind.
        return !a->castsShadows && b->castsShadows;
    });
}

LightRanges lightRanges(const std::vector<Light*>& lights)
{
    LightRanges ranges;
    const int count = static_cast<int>(lights.size());
    int index = 0;
    for (int type = 0; type < LightRanges::TYPE_COUNT; ++type) {
        // Types [0, 0, 2, 2, 2] give start = {0, 2, 2, 5, 5, 5, 5, 5} and start[8] = 5.
        while (index < count && lights[static_cast<size_t>(index)]->type() < type)
            ++index;
        ranges.start[type] = index;
    }
    ranges.start[LightRanges::TYPE_COUNT] = count;
    for (int type = 0; type < LightRanges::TYPE_COUNT; ++type) {
        ranges.firstShadowed[type] = -1;
        for (int i = ranges.start[type]; i < ranges.start[type + 1]; ++i) {
            if (lights[static_cast<size_t>(i)]->castsShadows) {
                // Relative to the type's start: spots in 2 to 4 whose first shadow caster sits at
                // index 4 get 2.
                ranges.firstShadowed[type] = i - ranges.start[type];
                break;
            }
        }
    }
    return ranges;
}

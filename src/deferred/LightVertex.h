// The 48-byte vertex by which one light reaches its light program, and the
// sorted light list with its per-type ranges.
#pragma once

#include "core/Matrix.h"
#include "scene/Light.h"

#include <vector>

// POSITION, NORMAL, COLOR and TEXCOORD of one light, three floats each.
struct LightVertex {
    float position[3];
    float parameters[3];
    float colour[3];
    float direction[3];
};
static_assert(sizeof(LightVertex) == 48, "a light is one 48-byte vertex");

// What a light's vertex holds, by type (view is the camera's view matrix,
// normalMatrix the transposed inverse of its upper-left 3x3):
//   position: the view-space position; a directional light's world-space
//             unit direction instead;
//   parameters: (range, range, range) for point, area and cube lights,
//             (outer cosine, inner cosine, range) for spot and projective
//             lights, (length, radius, 0) for linear lights, (0, 0, 1) for
//             directional and zeros for ambient lights;
//   colour: colour times intensity;
//   direction: the view-space +z axis (not normalised) of spot and
//             projective lights, the view-space far end of a linear light.
// A projective light's texture matrix is brought up to date on the way.
LightVertex lightVertex(Light& light, const Matrix4& view, const Matrix3& normalMatrix);

// The matrix that turns world directions into view space for lightVertex.
Matrix3 viewNormalMatrix(const Matrix4& view);

// The per-type ranges of a sorted light list.
struct LightRanges {
    static constexpr int TYPE_COUNT = 8;
    // start[k] is the index of the first light of type k; a type without
    // lights starts where the next present type does, so its range is empty.
    // start[8] is the number of lights.
    int start[TYPE_COUNT + 1] = {};
    // Position within type k of its first shadow-casting light; -1 when none.
    int firstShadowed[TYPE_COUNT] = {};
};

// Every light of the tree below and after root, in tree order: a node, its
// child chain, then its next sibling.
std::vector<Light*> gatherLights(Node* root);
// By type, and within a type the lights without shadows first.
void sortLights(std::vector<Light*>& lights);
// The ranges of a list sorted by sortLights.
LightRanges lightRanges(const std::vector<Light*>& lights);

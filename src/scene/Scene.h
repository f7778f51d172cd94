// Owns the root of a node tree, animates it once per frame and freezes the
// transforms of nodes that never move.
#pragma once

#include "core/Matrix.h"
#include "core/Object.h"
#include "scene/Node.h"
#include "scene/StateSet.h"

#include <cstdint>
#include <vector>

class Scene : public Object {
public:
    explicit Scene(const Ref<Node>& rootNode = {});

    // Node::update on every node, parents before children: a node, its
    // child chain, then its next sibling.
    void update();
    // Freezes the local matrix of every node that is not animated, and its
    // world matrix too when no ancestor up to a frozen one is live; logs the counts.
    void cacheTransforms();
    // Draws the tree through the state set: states apply on the way down and
    // restore on the way up, drawables get the standard matrices their
    // program asks for. A non-zero mask draws only nodes sharing a bit with it;
    // a disabled node is skipped with its subtree.
    void render(const Matrix4& view, const Ref<StateSet>& states, uint32_t mask);
    // The model-view based matrices for a draw made outside the traversal.
    static void setMatrices(const Matrix4& modelView, Device& device, unsigned mask);

    Ref<Node> root;
    Matrix4 viewMatrix;
    Matrix4 modelViewMatrix;
    Ref<StateSet> stateSet;
    // Set by the owner before update; handed to every drawable.
    float time = 0.0f;
    // 0 draws everything; otherwise only nodes whose mask shares a bit with it.
    uint32_t renderMask = 0;
    int nodeCount = 0;
    int cachedLocalCount = 0;
    int cachedWorldCount = 0;

private:
    // Visits a node, then its child chain, then its next sibling.
    template <class Visit>
    void walk(Visit visit);
    void traverse(Node* first);
    void drawableMatrices(const Node& node, Device& device);

    // The walk's stack of nodes still to visit, kept from frame to frame.
    std::vector<Node*> pending;
};

// Per-frame update and the one-off freezing of static transforms.
#include "scene/Scene.h"

#include "core/Log.h"

#include <vector>

namespace {
// Visits a node, then its child chain, then its next sibling. An explicit
// stack keeps long chains and deep trees off the call stack.
template <class Visit>
void walk(Node* start, Visit visit)
{
    std::vector<Node*> pending;
    if (start)
        pending.push_back(start);
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        visit(*node);
        if (node->nextSibling)
            pending.push_back(node->nextSibling.get());
        if (node->firstChild)
            pending.push_back(node->firstChild.get());
    }
}
}

Scene::Scene(const Ref<Node>& rootNode) : root(rootNode) {}

void Scene::update()
{
    const float now = time;
    walk(root.get(), [now](Node& node) { node.update(now); });
}

void Scene::cacheTransforms()
{
    nodeCount = 0;
    cachedLocalCount = 0;
    cachedWorldCount = 0;
    walk(root.get(), [this](Node& node) {
        ++nodeCount;
        Transform& transform = node.transform;
        if (transform.flags & Transform::ANIMATED)
            return;
        transform.updateLocal();
        transform.flags |= Transform::LOCAL_CACHED;
        ++cachedLocalCount;
        // The world matrix may freeze only when every ancestor up to a
        // frozen world (or the top) has a frozen local matrix.
        for (Node* up = node.parent; up; up = up->parent) {
            if (up->transform.flags & Transform::WORLD_CACHED)
                break;
            if (!(up->transform.flags & Transform::LOCAL_CACHED))
                return;
        }
        transform.updateWorld(node.parent ? &node.parent->transform : nullptr);
        transform.flags |= Transform::WORLD_CACHED;
        ++cachedWorldCount;
    });
    Log::instance().printf("Scene node count : %d ", nodeCount);
    Log::instance().printf("Cached node transforms - local:%d world:%d", cachedLocalCount, cachedWorldCount);
}

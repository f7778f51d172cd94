// Per-frame update and the one-off freezing of static transforms.
#include "scene/Scene.h"

#include "core/Log.h"
#include "scene/Drawable.h"
#include "scene/State.h"

// An explicit stack keeps long chains and deep trees off the call stack.
template <class Visit>
void Scene::walk(Visit visit)
{
    // The stack is reused from walk to walk. A visit must not start another walk, because that
    // would clear the stack the outer walk is using.
    pending.clear();
    if (root)
        pending.push_back(root.get());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        visit(*node);
        // The sibling is pushed before the child so that the child pops first. For root A with
        // child B and sibling C: A is visited, then B and B's chain, then C. Parents thus update
        // before their children read their world matrix.
        if (node->nextSibling)
            pending.push_back(node->nextSibling.get());
        if (node->firstChild)
            pending.push_back(node->firstChild.get());
    }
}

Scene::Scene(const Ref<Node>& rootNode) : root(rootNode) {}

void Scene::update()
{
    // Every node receives the same time for this frame.
    const float now = time;
    walk([now](Node& node) { node.update(now); });
}

void Scene::cacheTransforms()
{
    // Counts restart on each call; a second call recounts every static node, including those
    // frozen before.
    nodeCount = 0;
    cachedLocalCount = 0;
    cachedWorldCount = 0;
    walk([this](Node& node) {
        ++nodeCount;
        Transform& transform = node.transform;
        // An animated node freezes nothing, and the ancestor check below then stops every
        // descendant from freezing its world matrix too.
        if (transform.flags & Transform::ANIMATED)
            return;
        transform.updateLocal();
        transform.flags |= Transform::LOCAL_CACHED;
        ++cachedLocalCount;
        // The world matrix may freeze only when every ancestor up to a
        // frozen world (or the top) has a frozen local matrix.
        for (Node* up = node.parent; up; up = up->parent) {
            // Parents are visited first, so their flags are already settled here. A static child
            // of a static root stops at the root's frozen world; a static grandchild under an
            // animated parent returns without freezing.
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

void Scene::render(const Matrix4& view, const Ref<StateSet>& states, uint32_t mask)
{
    // Without a state set or device, render draws nothing and leaves the stored view and mask as
    // they were.
    if (!states || !states->device)
        return;
    Device& device = *states->device;
    const Matrix4 inverseView = inverse4(view);
    const Matrix3 viewNormal = upperLeft3x3(view);
    // The view-based matrices go to the device once per render, not once per drawable.
    device.setMatrix4(UniformViewMatrix, view.m);
    device.setMatrix4(UniformViewMatrixInverse, inverseView.m);
    device.setMatrix3(UniformViewNormalMatrix, viewNormal.m);
    // Kept in members because traverse and drawableMatrices read them. The state set stays
    // referenced after render returns.
    renderMask = mask;
    viewMatrix = view;
    stateSet = states;
    traverse(root.get());
}

void Scene::traverse(Node* first)
{
    Device& device = *stateSet->device;
    // Siblings are looped and only children recurse, so stack depth follows tree depth, not chain
    // length.
    for (Node* node = first; node; node = node->nextSibling.get()) {
        // Skipping with continue also skips the subtree. With renderMask 0x4, a node whose mask is
        // 0x3 is hidden.
        if (!node->enabled || (renderMask != 0 && (node->mask & renderMask) == 0))
            continue;
        // A state needs exactly kind 0x103, while a drawable needs only the 0x400 bit. A state is
        // never drawn.
        State* state = node->isState() ? static_cast<State*>(node) : nullptr;
        if (state) {
            state->apply(*stateSet);
        } else if (node->isDrawable()) {
            drawableMatrices(*node, device);
            static_cast<Drawable*>(node)->draw(device, time);
        }
        // Children are traversed between apply and restore, so a state covers its subtree but not
        // its following siblings.
        traverse(node->firstChild.get());
        if (state)
            state->restore(*stateSet);
    }
}

void Scene::drawableMatrices(const Node& node, Device& device)
{
    const Matrix4& world = node.transform.world;
    modelViewMatrix = viewMatrix * world;
    // Without a program on the stack nothing asks for matrices.
    const Ref<Program>* top = stateSet->programStack.empty() ? nullptr : &stateSet->programStack.back();
    if (!top || !*top)
        return;
    // Bit n of the mask asks for the uniform at slot n; slots whose bits are clear are never
    // computed.
    const unsigned mask = (*top)->standardUniformMask();
    setMatrices(modelViewMatrix, device, mask);
    if (mask & (1u << UniformWorldMatrix))
        device.setMatrix4(UniformWorldMatrix, world.m);
    if (mask & (1u << UniformWorldNormalMatrix))
        device.setMatrix3(UniformWorldNormalMatrix, upperLeft3x3(world).m);
}

void Scene::setMatrices(const Matrix4& modelView, Device& device, unsigned mask)
{
    auto wants = [mask](int slot) { return (mask & (1u << slot)) != 0; };
    if (wants(UniformModelViewMatrix))
        device.setMatrix4(UniformModelViewMatrix, modelView.m);
    if (wants(UniformModelViewMatrixInverse))
        device.setMatrix4(UniformModelViewMatrixInverse, inverse4(modelView).m);
    if (wants(UniformModelViewProjectionMatrix) || wants(UniformModelViewProjectionMatrixInverse)) {
        Matrix4 projection;
        // The projection is read back from the device, so it must be set before render; a slot
        // never set gives whatever the device holds.
        const float* stored = device.matrix4(UniformProjectionMatrix);
        for (int i = 0; i < 16; ++i)
            projection[i] = stored[i];
        const Matrix4 modelViewProjection = projection * modelView;
        if (wants(UniformModelViewProjectionMatrix))
            device.setMatrix4(UniformModelViewProjectionMatrix, modelViewProjection.m);
        if (wants(UniformModelViewProjectionMatrixInverse))
            device.setMatrix4(UniformModelViewProjectionMatrixInverse, inverse4(modelViewProjection).m);
    }
    if (wants(UniformNormalMatrix) || wants(UniformNormalMatrixInverse)) {
        // The inverse transpose of the upper 3x3 keeps normals perpendicular to surfaces under
        // non-uniform scale.
        const Matrix3 normal = transpose(inverse3(upperLeft3x3(modelView)));
        if (wants(UniformNormalMatrix))
            device.setMatrix3(UniformNormalMatrix, normal.m);
        if (wants(UniformNormalMatrixInverse))
            device.setMatrix3(UniformNormalMatrixInverse, inverse3(normal).m);
    }
}

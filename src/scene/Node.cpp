// Node update and the sibling/child chain edits.
#include "scene/Node.h"

#include "scene/Controller.h"

#include <unordered_set>

Node::Node(int kindCode) : kind(kindCode) {}

Node::~Node()
{
    // A child that outlives this node (someone else holds it) must not keep
    // pointing here.
    for (Node* child = firstChild.get(); child; child = child->nextSibling.get())
        if (child->parent == this)
            child->parent = nullptr;
    // Children go before siblings, depth first.
    firstChild.reset();
    // A long sibling chain would otherwise be released recursively, one stack
    // frame per node: unhook followers we hold the last reference to first.
    Ref<Node> follower = std::move(nextSibling);
    while (follower && follower->referenceCount() == 1) {
        Ref<Node> after = std::move(follower->nextSibling);
        follower = std::move(after);
    }
}

bool Node::onReservedA(void*) { return true; }
bool Node::onReservedB(void*) { return true; }
void Node::preUpdate(float) {}
void Node::postUpdate(float) {}

void Node::update(float time)
{
    preUpdate(time);
    for (const Ref<Controller>& controller : controllers)
        controller->update(*this, time);
    transform.updateLocal();
    postUpdate(time);
    transform.updateWorld(parent ? &parent->transform : nullptr);
}

void Node::addController(const Ref<Controller>& controller)
{
    if (!controller)
        return;
    for (const Ref<Controller>& existing : controllers)
        if (existing == controller)
            return;
    controllers.push_back(controller);
}

namespace {
// True when node is start or one of start's ancestors. The walk stops at a
// node seen before, so a structure that is already broken cannot hang it.
bool isAmongAncestors(const Node* node, const Node* start)
{
    std::unordered_set<const Node*> seen;
    for (const Node* up = start; up && seen.insert(up).second; up = up->parent)
        if (up == node)
            return true;
    return false;
}

// Takes node out of its parent's child chain, leaving its followers there.
// False when node has followers but no chain they could stay in (a node at
// the top level, whose predecessor is unknown). The caller holds node.
bool detachFromSiblings(Node* node)
{
    if (Node* holder = node->parent) {
        if (holder->firstChild.get() == node) {
            holder->firstChild = std::move(node->nextSibling);
            return true;
        }
        for (Node* n = holder->firstChild.get(); n; n = n->nextSibling.get()) {
            if (n->nextSibling.get() == node) {
                n->nextSibling = std::move(node->nextSibling);
                return true;
            }
        }
    }
    return !node->nextSibling;
}
}

bool Node::addSibling(Node* head, Node* node, bool append)
{
    if (!head || !node)
        return false;
    std::unordered_set<const Node*> headChain;
    Node* headLast = head;
    for (Node* n = head; n; n = n->nextSibling.get()) {
        headChain.insert(n);
        headLast = n;
    }
    // A node of the inserted chain that already is in head's chain, or is
    // an ancestor of head, would end up beside or below itself.
    for (Node* n = node; n; n = n->nextSibling.get())
        if (headChain.count(n) || isAmongAncestors(n, head->parent))
            return false;
    Node* insertedLast = node;
    for (Node* n = node; n; n = n->nextSibling.get()) {
        n->parent = head->parent;
        insertedLast = n;
    }
    Ref<Node> keep(node);
    if (append && head->nextSibling) {
        headLast->nextSibling = keep;
    } else {
        insertedLast->nextSibling = std::move(head->nextSibling);
        head->nextSibling = keep;
    }
    return true;
}

bool Node::insertChild(Node* parent, Node* node)
{
    if (!parent || !node)
        return false;
    // The parent or one of its ancestors would go below itself; so would a
    // node already below the parent, once the former children move under it.
    if (isAmongAncestors(node, parent) || isAmongAncestors(parent, node->parent))
        return false;
    // Descending from node to where the former children will hang must not
    // meet one of them either: that child would end up below itself.
    for (Node* down = node; down; down = down->firstChild.get())
        for (Node* n = parent->firstChild.get(); n; n = n->nextSibling.get())
            if (n == down)
                return false;
    // Node becomes the only direct child: its followers stay where they are.
    Ref<Node> keep(node);
    if (!detachFromSiblings(node))
        return false;
    Ref<Node> former = std::move(parent->firstChild);
    parent->firstChild = keep;
    node->parent = parent;
    if (former) {
        Node* deepest = node;
        while (deepest->firstChild)
            deepest = deepest->firstChild.get();
        for (Node* n = former.get(); n; n = n->nextSibling.get())
            n->parent = deepest;
        deepest->firstChild = std::move(former);
    }
    return true;
}

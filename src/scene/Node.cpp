// Node update and the sibling/child chain edits.
#include "scene/Node.h"

#include "scene/Controller.h"

#include <unordered_set>

Node::Node(int kindCode) : kind(kindCode) {}

Node::~Node()
{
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
    Node* insertedLast = node;
    for (Node* n = node; n; n = n->nextSibling.get()) {
        if (headChain.count(n))
            return false;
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
    for (Node* up = parent; up; up = up->parent)
        if (up == node)
            return false;
    // Descending from node must not meet a former child either: that child
    // would end up below itself.
    for (Node* down = node; down; down = down->firstChild.get())
        for (Node* n = parent->firstChild.get(); n; n = n->nextSibling.get())
            if (n == down)
                return false;
    Ref<Node> keep(node);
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

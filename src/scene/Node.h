// A scene-graph node: a transform, links to its parent, siblings and children,
// the controllers that animate it, and the kind code that tells the render
// traversal what it is.
#pragma once

#include "core/Object.h"
#include "scene/Transform.h"

#include <cstdint>
#include <string>
#include <vector>

class Controller;

class Node : public Object {
public:
    static constexpr int KIND_GROUP = 0x101;
    static constexpr int KIND_STATE = 0x103;
    static constexpr int KIND_CAMERA = 0x200;
    static constexpr int KIND_DRAWABLE = 0x400;
    static constexpr int KIND_LIGHT = 0x800;

    explicit Node(int kind);
    ~Node() override;

    // Two hooks kept for derived classes; nothing in the engine calls them yet.
    virtual bool onReservedA(void* argument);
    virtual bool onReservedB(void* argument);
    virtual void preUpdate(float time);
    // preUpdate, the controllers in order, the local matrix, postUpdate, then
    // the world matrix from the parent (which must already be updated).
    virtual void update(float time);
    virtual void postUpdate(float time);

    // Appends unless this very controller is already attached.
    void addController(const Ref<Controller>& controller);

    // Puts node and the siblings that follow it into head's sibling chain,
    // giving each head's parent: after the last node of head's chain when
    // append is set and head has a follower, else directly after head. A
    // chain that shares a node with head's chain or holds an ancestor of
    // head would close a loop and is refused (false).
    static bool addSibling(Node* head, Node* node, bool append);
    // Makes node parent's first and only direct child; parent's former
    // children move below the deepest first-child descendant of node. Node
    // leaves its former parent's chain, where its followers stay. Refused
    // (false) when node is parent, one of its ancestors or already below it,
    // and when node has followers but no parent whose chain could keep them.
    static bool insertChild(Node* parent, Node* node);

    bool isState() const { return kind == KIND_STATE; }
    bool isDrawable() const { return (kind & KIND_DRAWABLE) != 0; }

    Transform transform;
    // Not counted: the parent owns its children through firstChild, and a
    // counted link back up would keep every tree alive forever. Cleared when
    // the parent goes before its child.
    Node* parent = nullptr;
    Ref<Node> nextSibling;
    Ref<Node> firstChild;
    std::vector<Ref<Controller>> controllers;
    int kind;
    std::string name;
    bool enabled = true;
    uint32_t mask = 0;
};

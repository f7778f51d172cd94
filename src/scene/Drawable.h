// A node that issues draw calls when the render traversal reaches it.
#pragma once

#include "scene/Node.h"

class Device;

class Drawable : public Node {
public:
    Drawable() : Node(KIND_DRAWABLE) {}
    virtual void draw(Device& device, float time) = 0;
};

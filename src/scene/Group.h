// A node that only groups its children under one transform.
#pragma once

#include "scene/Node.h"

class Group : public Node {
public:
    Group() : Node(KIND_GROUP) {}
};

// A node that pushes render state on the way down the tree and pops it on
// the way back up (materials, vertex arrays).
#pragma once

#include "scene/Node.h"

class StateSet;

class State : public Node {
public:
    State() : Node(KIND_STATE) {}
    virtual void apply(StateSet& states) = 0;
    virtual void restore(StateSet& states) = 0;
};

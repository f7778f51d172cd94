// Drives a node from envelopes: every frame Node::update hands each of its
// controllers the node and the time.
#pragma once

#include "core/Object.h"
#include "scene/Envelope.h"

class Node;

class Controller : public Object {
public:
    virtual void update(Node& node, float time) = 0;
    // Two hooks kept for derived classes; nothing in the engine calls them yet.
    virtual bool onReservedA(void* argument);
    virtual bool onReservedB(void* argument);

protected:
    // An absent envelope leaves its component as it is.
    static void evaluateInto(const Ref<Envelope>& envelope, float time, float& component)
    {
        if (envelope)
            component = envelope->evaluate(time);
    }
    static void evaluateNegatedInto(const Ref<Envelope>& envelope, float time, float& component)
    {
        if (envelope)
            component = -envelope->evaluate(time);
    }
};

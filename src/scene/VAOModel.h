// A state node that binds the vertex array of the sub-models below it.
#pragma once

#include "rend/VertexArrayObject.h"
#include "scene/State.h"

class VAOModel : public State {
public:
    explicit VAOModel(const Ref<VertexArrayObject>& vertexArray) : vertexArray(vertexArray) {}

    void apply(StateSet& states) override;
    // Back to the device's default vertex array.
    void restore(StateSet& states) override;

    Ref<VertexArrayObject> vertexArray;
};

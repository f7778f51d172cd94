// Vertex array bind and unbind.
#include "scene/VAOModel.h"

#include "scene/StateSet.h"

void VAOModel::apply(StateSet& states)
{
    states.device->setVertexArrayObject(vertexArray);
}

void VAOModel::restore(StateSet& states)
{
    states.device->setVertexArrayObject({});
}

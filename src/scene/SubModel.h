// A drawable for one index range of a mesh, drawn once or instanced.
#pragma once

#include "rend/Mesh.h"
#include "scene/Drawable.h"

class SubModel : public Drawable {
public:
    // instances 0 or 1 draw once; 2 or more draw instanced.
    SubModel(const IndexBin& bin, int instances);

    void draw(Device& device, float time) override;

    int firstIndex;
    int indexCount;
    int lowestVertex;
    int highestVertex;
    int primitive;
    int instanceCount;
};

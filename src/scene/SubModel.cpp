// Sub-model draw calls.
#include "scene/SubModel.h"

#include "rend/Device.h"

// Each bin value is narrowed to int.
SubModel::SubModel(const IndexBin& bin, int instances)
    : firstIndex(static_cast<int>(bin.firstIndex)), indexCount(static_cast<int>(bin.indexCount)),
      lowestVertex(static_cast<int>(bin.lowestVertex)), highestVertex(static_cast<int>(bin.highestVertex)),
      primitive(static_cast<int>(bin.primitive)), instanceCount(instances)
{
}

void SubModel::draw(Device& device, float)
{
    // Two or more instances take the instanced draw, which ignores the vertex range. A count of 0
    // or 1 draws once with the lowest and highest vertex as range bounds.
    if (instanceCount >= 2)
        device.drawElementsInstanced(primitive, indexCount, firstIndex, instanceCount);
    else
        device.drawRangeElements(primitive, static_cast<unsigned>(lowestVertex), static_cast<unsigned>(highestVertex),
                                 indexCount, firstIndex);
}

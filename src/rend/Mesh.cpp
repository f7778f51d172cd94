// A GPU mesh and its index bins.
#include "rend/Mesh.h"

const IndexBin* Mesh::bin(int index) const
{
    if (index < 0 || index >= binCount())
        return nullptr;
    return &indexBins[static_cast<size_t>(index)];
}

// The curl of a vector potential by central differences.
#include "effects/CurlNoise3D.h"

#include <cmath>

CurlNoise3D::CurlNoise3D(float step)
    : differenceStep(std::isfinite(step) && step > 0.0f ? step : DEFAULT_STEP)
{
}

float CurlNoise3D::potentialComponent(int axis, float x, float y, float z) const
{
    // This default computes the whole potential and keeps one component, so curl costs twelve full
    // evaluations unless a field overrides it.
    return potential(x, y, z)[axis];
}

Vector3 CurlNoise3D::curl(const Vector3& point) const
{
    const float x = point.x, y = point.y, z = point.z, e = differenceStep;
    auto psi = [this](int axis, float px, float py, float pz) { return potentialComponent(axis, px, py, pz); };
    const float twoE = 2.0f * e;
    // The components are (dψz/dy − dψy/dz, dψx/dz − dψz/dx, dψy/dx − dψx/dy), each a difference
    // across 2e.
    return {
        ((psi(2, x, y + e, z) - psi(2, x, y - e, z)) - (psi(1, x, y, z + e) - psi(1, x, y, z - e))) / twoE,
        ((psi(0, x, y, z + e) - psi(0, x, y, z - e)) - (psi(2, x + e, y, z) - psi(2, x - e, y, z))) / twoE,
        ((psi(1, x + e, y, z) - psi(1, x - e, y, z)) - (psi(0, x, y + e, z) - psi(0, x, y - e, z))) / twoE,
    };
}

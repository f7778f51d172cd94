// Camera projection and view.
#include "scene/Camera.h"

#include <cmath>

Camera::Camera(float fovDegrees, float nearValue, float farValue)
    : Node(KIND_CAMERA), fov(fovDegrees), nearPlane(nearValue), farPlane(farValue)
{
}

void Camera::setFov(float degrees)
{
    fov = degrees;
}

void Camera::setAspect(float aspect)
{
    const float top = nearPlane * std::tan(fov * 0.5f * 0.017453292f);
    const float right = top * aspect;
    projection = Matrix4::zero();
    projection(0, 0) = nearPlane / right;
    projection(1, 1) = nearPlane / top;
    projection(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    projection(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    projection(3, 2) = -1.0f;
}

void Camera::postUpdate(float)
{
    // The local matrix, not the world one: a camera is not parented.
    view = inverse4(transform.local);
}

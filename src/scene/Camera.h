// A viewpoint: a perspective projection and a view matrix taken from its
// local transform after every update (cameras live at the top level).
#pragma once

#include "core/Matrix.h"
#include "scene/Node.h"

class Camera : public Node {
public:
    Camera(float fovDegrees, float nearPlane, float farPlane);

    // Stores the vertical field of view; the projection follows at the next setAspect.
    void setFov(float degrees);
    // Rebuilds the projection from the field of view, near and far planes.
    void setAspect(float aspect);
    void postUpdate(float time) override;

    Matrix4 projection;
    Matrix4 view;
    float fov;
    float nearPlane;
    float farPlane;
};

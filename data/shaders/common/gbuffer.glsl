// The G-buffer's layout: written by the geometry programs, read by the light
// programs, the overlays and the post chain. Every shader that touches the
// G-buffer includes this file, so the encoding lives here and nowhere else.
//
// "diffuse_specular" (8-bit RGBA): rgb the surface's albedo (linear), a its
//   specular intensity.
// "normal_depth" (16-bit float RGBA): rgb the unit view-space normal, a the
//   linear depth as a fraction of the far plane (-z_view / far). It is
//   cleared to (0, 0, 1, 1), facing the viewer at the far plane, so a reader
//   tells empty sky from a surface by a >= 1.
// "backbuffer_depth" (24-bit depth, 8-bit stencil): the hardware depth.
//
// projCoeffs holds elements 0, 5, 11, 14 and 15 of the row-major inverse
// projection; for a perspective projection that is all of the inverse that is
// not zero, so a depth and a screen position give back the view position.

uniform float projCoeffs[5];

vec4 packNormalDepth(vec3 viewNormal, float viewZ, float farPlane)
{
    return vec4(normalize(viewNormal), -viewZ / farPlane);
}

vec3 unpackNormal(vec4 normalDepth)
{
    return normalize(normalDepth.xyz);
}

bool isSky(vec4 normalDepth)
{
    return normalDepth.w >= 1.0;
}

// The same test on the hardware depth, cleared to 1 where nothing was drawn.
bool isSkyDepth(float hardwareDepth)
{
    return hardwareDepth >= 1.0;
}

// Near and far planes, from the inverse projection at NDC depth -1 and +1.
float nearPlane()
{
    return projCoeffs[2] / (projCoeffs[3] - projCoeffs[4]);
}

float farPlane()
{
    return -projCoeffs[2] / (projCoeffs[3] + projCoeffs[4]);
}

// Normalised device coordinates of a point: uv in [0, 1] over the target,
// hardwareDepth as read from "backbuffer_depth".
vec3 ndcFromDepth(vec2 uv, float hardwareDepth)
{
    return vec3(uv, hardwareDepth) * 2.0 - 1.0;
}

// The distance in front of the camera of a hardware depth, from the camera
// range (near, far, far - near, -near·far) that the post chain is given.
float distanceFromDepth(float hardwareDepth, vec4 cameraRange)
{
    return -cameraRange.w / (cameraRange.y - hardwareDepth * cameraRange.z);
}

// uv in [0, 1] over the target; hardwareDepth as read from "backbuffer_depth".
vec3 viewPositionFromDepth(vec2 uv, float hardwareDepth)
{
    vec3 ndc = ndcFromDepth(uv, hardwareDepth);
    float w = projCoeffs[3] * ndc.z + projCoeffs[4];
    return vec3(ndc.x * projCoeffs[0], ndc.y * projCoeffs[1], projCoeffs[2]) / w;
}

// The same from the linear depth kept in "normal_depth".
vec3 viewPositionFromLinear(vec2 uv, float linearDepth)
{
    float distance = linearDepth * farPlane();
    vec2 ndc = uv * 2.0 - 1.0;
    return vec3(ndc.x * projCoeffs[0] * distance, ndc.y * projCoeffs[1] * distance, -distance);
}

// The linear depth (as "normal_depth" keeps it) of a hardware depth. A pass
// that most often only needs to know where a pixel is reads the 4-byte depth
// instead of the 8-byte normal_depth, and in finer steps.
float linearDepthFromHardware(float hardwareDepth)
{
    float w = projCoeffs[3] * (hardwareDepth * 2.0 - 1.0) + projCoeffs[4];
    return -projCoeffs[2] / (w * farPlane());
}

// The hardware depth at a view-space z in front of the viewer, the way back
// from the depth to the position: for bounds worked out once per draw.
float hardwareDepthOf(float viewZ)
{
    return ((projCoeffs[2] / viewZ - projCoeffs[4]) / projCoeffs[3]) * 0.5 + 0.5;
}

// The view ray through a point of the target given in NDC (x, y in -1..1),
// long enough that the linear depth kept in "normal_depth" times it is the
// view position there. It is linear across the screen, so a pass that
// interpolates it from its corners (noperspective) pays three multiplies a
// pixel for the position instead of viewPositionFromLinear's arithmetic.
vec3 viewRayAt(vec2 ndc)
{
    return vec3(ndc * vec2(projCoeffs[0], projCoeffs[1]), -1.0) * farPlane();
}

vec3 viewPositionAlongRay(vec3 viewRay, float linearDepth)
{
    return viewRay * linearDepth;
}

// The geometry stage of the light programs: one light point in, the screen
// area that the light can reach out. A small light thus costs few pixels;
// a dark light or one behind the viewer costs none. The light's values reach
// the fragment stage unchanged (flat).
#include <common/gbuffer.glsl>

layout(points) in;
layout(triangle_strip, max_vertices = 8) out;

// The screen's axes in view space.
uniform vec3 XAxis;
uniform vec3 YAxis;

in vec3 vertexPosition[];
in vec3 vertexParameters[];
in vec3 vertexColour[];
in vec3 vertexDirection[];

flat out vec3 lightPosition;
flat out vec3 lightParameters;
flat out vec3 lightColour;
flat out vec3 lightDirection;
// Linear depth times the ray is the view position under the pixel.
noperspective out vec3 viewRay;
// The hardware depths between which the light can reach anything: the
// fragment stage drops every other pixel after reading the depth alone.
flat out vec2 reachDepths;

vec2 reach = vec2(0.0, 1.0);

bool isDark()
{
    return dot(abs(vertexColour[0]), vec3(1.0)) == 0.0;
}

void emitCorner(vec2 corner, vec3 position, vec3 direction)
{
    // Every output is undefined after EmitVertex, so each corner sets all.
    lightPosition = position;
    lightParameters = vertexParameters[0];
    lightColour = vertexColour[0];
    lightDirection = direction;
    viewRay = viewRayAt(corner);
    reachDepths = reach;
    gl_Position = vec4(corner, 0.0, 1.0);
    EmitVertex();
}

void emitFullScreen(vec3 position, vec3 direction)
{
    if (isDark())
        return;
    emitCorner(vec2(-1.0, -1.0), position, direction);
    emitCorner(vec2(1.0, -1.0), position, direction);
    emitCorner(vec2(-1.0, 1.0), position, direction);
    emitCorner(vec2(1.0, 1.0), position, direction);
    EndPrimitive();
}

// Where the sphere's outline lands along one axis of the view plane: the
// two tangents from the eye in the plane of that axis and the view
// direction, as (axis coordinate) / distance. along is the centre's
// coordinate on the axis, depth its (negative) z.
vec2 sphereExtent(float along, float depth, float radius)
{
    vec2 centre = vec2(along, depth);
    // Cosine and sine of the angle between the centre and a tangent.
    vec2 turn = vec2(sqrt(dot(centre, centre) - radius * radius), radius) * inversesqrt(dot(centre, centre));
    vec2 first = mat2(turn.x, -turn.y, turn.y, turn.x) * centre * turn.x;
    vec2 second = mat2(turn.x, turn.y, -turn.y, turn.x) * centre * turn.x;
    float a = first.x / -first.y;
    float b = second.x / -second.y;
    return vec2(min(a, b), max(a, b));
}

// The octagon that holds a view-space sphere's outline: its bounds along the
// screen's axes and along the two diagonals, in units of x / -z and y / -z.
// It covers a sixth fewer pixels than the bounding rectangle. Nothing when
// the sphere lies behind the near plane, the whole screen when it reaches
// across it.
void emitSphere(vec3 centre, float radius, vec3 position, vec3 direction)
{
    if (isDark() || radius <= 0.0)
        return;
    float near = nearPlane();
    if (centre.z - radius >= -near)
        return;
    if (centre.z + radius >= -near) {
        reach = vec2(0.0, hardwareDepthOf(centre.z - radius));
        emitFullScreen(position, direction);
        return;
    }
    reach = vec2(hardwareDepthOf(centre.z + radius), hardwareDepthOf(centre.z - radius));
    vec3 rising = (XAxis + YAxis) * 0.70710678;
    vec3 falling = (XAxis - YAxis) * 0.70710678;
    vec2 x = sphereExtent(dot(XAxis, centre), centre.z, radius);
    vec2 y = sphereExtent(dot(YAxis, centre), centre.z, radius);
    // x + y and x - y.
    vec2 u = sphereExtent(dot(rising, centre), centre.z, radius) * 1.41421356;
    vec2 v = sphereExtent(dot(falling, centre), centre.z, radius) * 1.41421356;
    // Off screen altogether: nothing to draw.
    vec2 toScreen = vec2(projCoeffs[0], projCoeffs[1]);
    if (x.x >= toScreen.x || x.y <= -toScreen.x || y.x >= toScreen.y || y.y <= -toScreen.y)
        return;
    // The corners, round the outline, clamped to the rectangle where a
    // diagonal misses its corner; then into NDC.
    vec2 corners[8] = vec2[8](vec2(max(x.x, u.x - y.x), y.x), vec2(min(x.y, v.y + y.x), y.x),
                              vec2(x.y, max(y.x, x.y - v.y)), vec2(x.y, min(y.y, u.y - x.y)),
                              vec2(min(x.y, u.y - y.y), y.y), vec2(max(x.x, v.x + y.y), y.y),
                              vec2(x.x, min(y.y, x.x - v.x)), vec2(x.x, max(y.x, u.x - x.x)));
    // A strip zigzagging across the convex outline.
    const int ORDER[8] = int[8](0, 7, 1, 6, 2, 5, 3, 4);
    for (int i = 0; i < 8; ++i)
        emitCorner(corners[ORDER[i]] / toScreen, position, direction);
    EndPrimitive();
}

// A unit axis; straight ahead when the light gives none.
vec3 unitAxis(vec3 direction)
{
    float length2 = dot(direction, direction);
    return length2 > 0.0 ? direction * inversesqrt(length2) : vec3(0.0, 0.0, -1.0);
}

// The sphere around a cone of light (apex, unit axis, range, cosine of the
// half angle): the smallest one for cones up to 45 degrees, the one through
// the rim beyond, the whole range sphere past a hemisphere.
void emitCone(vec3 apex, vec3 axis, float range, float outerCosine)
{
    if (outerCosine <= 0.0) {
        emitSphere(apex, range, apex, axis);
    } else if (outerCosine < 0.70710678) {
        float sine = sqrt(1.0 - outerCosine * outerCosine);
        emitSphere(apex + axis * range * outerCosine, range * sine, apex, axis);
    } else {
        float radius = range / (2.0 * outerCosine);
        emitSphere(apex + axis * radius, radius, apex, axis);
    }
}

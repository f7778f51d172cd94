// The geometry stage of the light programs: one light point in, the screen
// rectangle that the light can reach out, as a strip of four corners. A small
// light thus costs few pixels; a dark light or one behind the viewer costs
// none. The light's values reach the fragment stage unchanged (flat).
#include <common/gbuffer.glsl>

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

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
    gl_Position = vec4(corner, 0.0, 1.0);
    EmitVertex();
}

void emitRectangle(vec2 low, vec2 high, vec3 position, vec3 direction)
{
    low = max(low, vec2(-1.0));
    high = min(high, vec2(1.0));
    if (any(greaterThanEqual(low, high)))
        return;
    emitCorner(vec2(low.x, low.y), position, direction);
    emitCorner(vec2(high.x, low.y), position, direction);
    emitCorner(vec2(low.x, high.y), position, direction);
    emitCorner(vec2(high.x, high.y), position, direction);
    EndPrimitive();
}

void emitFullScreen(vec3 position, vec3 direction)
{
    if (!isDark())
        emitRectangle(vec2(-1.0), vec2(1.0), position, direction);
}

// Where the sphere's outline lands along one screen axis: the two tangents
// from the eye in the plane of that axis and the view direction, projected.
// along is the centre's coordinate on the axis, depth its (negative) z and
// scale the projection's factor for the axis.
vec2 sphereExtent(float along, float depth, float radius, float scale)
{
    vec2 centre = vec2(along, depth);
    // Cosine and sine of the angle between the centre and a tangent.
    vec2 turn = vec2(sqrt(dot(centre, centre) - radius * radius), radius) * inversesqrt(dot(centre, centre));
    vec2 first = mat2(turn.x, -turn.y, turn.y, turn.x) * centre * turn.x;
    vec2 second = mat2(turn.x, turn.y, -turn.y, turn.x) * centre * turn.x;
    float a = scale * first.x / -first.y;
    float b = scale * second.x / -second.y;
    return vec2(min(a, b), max(a, b));
}

// The rectangle that holds a view-space sphere's projection: nothing when it
// lies behind the near plane, the whole screen when it reaches across it.
void emitSphere(vec3 centre, float radius, vec3 position, vec3 direction)
{
    if (isDark() || radius <= 0.0)
        return;
    float near = nearPlane();
    if (centre.z - radius >= -near)
        return;
    if (centre.z + radius >= -near) {
        emitRectangle(vec2(-1.0), vec2(1.0), position, direction);
        return;
    }
    vec2 x = sphereExtent(dot(XAxis, centre), centre.z, radius, 1.0 / projCoeffs[0]);
    vec2 y = sphereExtent(dot(YAxis, centre), centre.z, radius, 1.0 / projCoeffs[1]);
    emitRectangle(vec2(x.x, y.x), vec2(x.y, y.y), position, direction);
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

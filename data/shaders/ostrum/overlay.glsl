// What the overlay programs share: they add light to the lit picture without
// a depth test of their own, so each hides itself where the G-buffer holds a
// surface in front of it.
#include <common/gbuffer.glsl>

uniform vec2 viewport;
uniform sampler2D normal_depth;

// 1 where nothing in the scene stands in front of a point at view-space z,
// fading to 0 over a short distance behind the surface under the pixel.
float unhidden(float pointViewZ)
{
    float surface = texelFetch(normal_depth, ivec2(gl_FragCoord.xy), 0).w;
    float point = -pointViewZ / farPlane();
    // A tenth of a unit of depth, as a fraction of the far plane.
    float soft = 0.1 / farPlane();
    return clamp((surface - point) / soft + 1.0, 0.0, 1.0);
}

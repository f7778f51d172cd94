// Shadow-map lookups for the shadowed light programs. "shadowmap" is a depth
// texture with comparison on (as a depth texture is created); ShadowMatrix
// takes a view-space position to the map: x and y across it in [0, 1] and
// the depth to compare in z, all before the divide by w, with whatever depth
// bias the map's owner wants already in it.
uniform sampler2DShadow shadowmap;
uniform mat4 ShadowMatrix;

// 1 where the light reaches the position, 0 in shadow; four filtered taps
// soften the edge.
float shadowFactor(vec3 viewPosition)
{
    vec4 projected = ShadowMatrix * vec4(viewPosition, 1.0);
    if (projected.w <= 0.0)
        return 0.0;
    vec3 coordinates = projected.xyz / projected.w;
    vec2 texel = 1.0 / vec2(textureSize(shadowmap, 0));
    float lit = texture(shadowmap, vec3(coordinates.xy + vec2(-0.5, -0.5) * texel, coordinates.z));
    lit += texture(shadowmap, vec3(coordinates.xy + vec2(0.5, -0.5) * texel, coordinates.z));
    lit += texture(shadowmap, vec3(coordinates.xy + vec2(-0.5, 0.5) * texel, coordinates.z));
    lit += texture(shadowmap, vec3(coordinates.xy + vec2(0.5, 0.5) * texel, coordinates.z));
    return lit * 0.25;
}

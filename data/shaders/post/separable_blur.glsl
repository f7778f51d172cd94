// One direction of a separable blur of about one target texel (a Gaussian of
// five texels, 1 4 6 4 1), for the depth-of-field blur and the glow. Needs
// post/scene_colour.glsl.
//
// The first draw of a chain reads the full-size scene into a smaller target:
// there every tap is a bilinear read centred between four texels, laid out so
// that together they cover every source texel under the target pixel and its
// neighbours along the direction; small bright lights then cannot fall
// between the taps and flicker. Later draws read a target of their own size
// and take the five texels in three bilinear reads.

vec3 blurTap(sampler2D source, vec2 at, vec4 color)
{
    return brightPass(sceneColour(texture(source, at)), color);
}

// step: one target texel along the blur's direction.
vec3 separableBlur(sampler2D source, vec2 at, vec2 step, vec4 color)
{
    vec2 sourceSize = vec2(textureSize(source, 0));
    float shrink = dot(sourceSize, abs(step));
    if (shrink > 1.5) {
        // Source texel pairs 1, 3 and 5 each side along (at the source's
        // scale), two rows across: twelve reads whose weights sum to 1 and
        // spread as far as the later draws' five texels.
        vec2 direction = normalize(abs(step));
        vec2 along = sign(step) * direction / sourceSize * (0.25 * shrink);
        vec2 across = direction.yx / sourceSize * (0.25 * shrink);
        const float weights[3] = float[3](0.07, 0.08, 0.10);
        vec3 sum = vec3(0.0);
        for (int i = 0; i < 3; ++i) {
            vec2 offset = along * (2.0 * float(i) + 1.0);
            sum += weights[i] * (blurTap(source, at + offset + across, color) + blurTap(source, at + offset - across, color)
                                 + blurTap(source, at - offset + across, color) + blurTap(source, at - offset - across, color));
        }
        return sum;
    }
    // Each pair of side texels in one bilinear read.
    return 0.375 * blurTap(source, at, color)
           + 0.3125 * (blurTap(source, at + step * 1.2, color) + blurTap(source, at - step * 1.2, color));
}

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
//
// Both kinds of draw run the same loop, only for a different number of taps:
// software GL runs both sides of a branch for every pixel, but leaves a loop
// when no pixel needs another turn, so a later draw pays for its three reads
// and not for the first draw's twelve too.
vec3 separableBlur(sampler2D source, vec2 at, vec2 step, vec4 color)
{
    vec2 sourceSize = vec2(textureSize(source, 0));
    float shrink = dot(sourceSize, abs(step));
    bool shrinking = shrink > 1.5;
    // Shrinking: source texel pairs 1, 3 and 5 each side along (at the
    // source's scale), two rows across: twelve reads whose weights sum to 1
    // and spread as far as the later draws' five texels.
    vec2 direction = normalize(abs(step));
    vec2 along = sign(step) * direction / sourceSize * (0.25 * shrink);
    vec2 across = direction.yx / sourceSize * (0.25 * shrink);
    int taps = shrinking ? 12 : 3;
    vec3 sum = vec3(0.0);
    int i = 0;
    do {
        int pair = i >> 2;
        vec2 spread = along * ((2.0 * float(pair) + 1.0) * ((i & 1) == 0 ? 1.0 : -1.0))
                      + across * ((i & 2) == 0 ? 1.0 : -1.0);
        float spreadWeight = pair == 0 ? 0.07 : (pair == 1 ? 0.08 : 0.10);
        // Otherwise each pair of side texels in one bilinear read, 1 4 6 4 1.
        vec2 side = step * (i == 0 ? 0.0 : (i == 1 ? 1.2 : -1.2));
        float sideWeight = i == 0 ? 0.375 : 0.3125;
        sum += (shrinking ? spreadWeight : sideWeight) * blurTap(source, at + (shrinking ? spread : side), color);
    } while (++i < taps);
    return sum;
}

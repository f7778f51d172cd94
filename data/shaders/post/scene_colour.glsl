// The scene colour as the SSAO pass leaves it in "ssao_buffer", and the
// bright pass of the glow, radial-blur and light-streak passes.
//
// "ssao_buffer" (16-bit float RGBA): rgb the lit scene with the colour bleed
//   added, a the ambient occlusion (1 open, 0 fully occluded). The occlusion
//   is kept apart because each pixel takes a quarter of the sample kernel:
//   the composite averages it over 2 x 2 pixels, which holds one pixel of
//   every quarter, and the passes that shrink the scene average it anyway.

vec3 sceneColour(vec4 texel)
{
    return texel.rgb * texel.a;
}

// color: rgb is taken off the colour, what is left is scaled by a. The
// first draw of a pass chain gets the configured colour, the later draws
// (0, 0, 0, 1), which leaves a colour as it is.
vec3 brightPass(vec3 colour, vec4 color)
{
    return max(colour - color.rgb, 0.0) * color.a;
}

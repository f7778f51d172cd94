#version 420 core
// The half-size picture on the whole screen, with a vignette that opens a
// little on each beat.
uniform sampler2D picture;
uniform float pulse;
in vec2 uv;
out vec4 fragment;

void main()
{
    vec3 colour = texture(picture, uv).rgb;
    float vignette = 1.0 - (0.55 - 0.15 * pulse) * dot(uv - 0.5, uv - 0.5) * 2.5;
    fragment = vec4(colour * vignette, 1.0);
}

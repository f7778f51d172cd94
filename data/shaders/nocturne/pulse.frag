#version 420 core
// A night sky with drifting aurora and falling snow; a star over the horizon
// flares on every beat.
uniform float beat;
uniform float pulse;
uniform vec2 size;
in vec2 uv;
out vec4 fragment;

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float snow(vec2 p, float time, float scale)
{
    vec2 q = p * scale + vec2(sin(time * 0.3 + p.y * 2.0) * 0.3, time * 0.6);
    vec2 cell = floor(q);
    vec2 inside = fract(q) - 0.5;
    vec2 offset = vec2(hash(cell), hash(cell + 7.3)) - 0.5;
    float flake = length(inside - offset * 0.6);
    return smoothstep(0.06, 0.0, flake) * step(0.55, hash(cell + 3.1));
}

void main()
{
    float aspect = size.x / max(size.y, 1.0);
    vec2 p = vec2((uv.x - 0.5) * aspect, uv.y);
    float time = beat * 0.5;

    vec3 sky = mix(vec3(0.01, 0.02, 0.07), vec3(0.05, 0.08, 0.2), 1.0 - uv.y);
    for (int band = 0; band < 3; ++band) {
        float b = float(band);
        float wave = 0.62 + 0.08 * b + 0.05 * sin(p.x * (2.0 + b) + time * (0.4 + 0.2 * b));
        float glow = exp(-abs(uv.y - wave) * (18.0 - 3.0 * b));
        sky += glow * mix(vec3(0.1, 0.8, 0.5), vec3(0.4, 0.3, 0.9), b * 0.5) * (0.25 + 0.2 * pulse);
    }

    vec2 star = vec2(0.0, 0.78);
    float d = length(p - star);
    sky += vec3(1.0, 0.9, 0.6) * (0.004 / (d * d + 0.002)) * (0.4 + 0.8 * pulse);

    float ground = smoothstep(0.0, 0.005, 0.18 + 0.02 * sin(p.x * 3.0) - uv.y);
    sky = mix(sky, vec3(0.5, 0.55, 0.7) * (0.4 + 0.3 * uv.y), ground);

    float flakes = snow(p, time, 9.0) + 0.7 * snow(p + 3.7, time * 0.8, 16.0);
    sky += vec3(0.85, 0.9, 1.0) * flakes;
    fragment = vec4(sky, 1.0);
}

// The vertex stage of every post pass: the unit square stretched over the
// target, with texture coordinates running from 0 to 1 across it.
in vec2 POSITION;
out vec2 uv;

void main()
{
    uv = POSITION;
    gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0);
}

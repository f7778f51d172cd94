// The twister: four tall bands, one per quarter of the mesh's u (band k has
// u in [k, k + 1)), each standing at its twisterPosition and shaped by its
// twisterParams (height, width, whole turns over its height, spin in radians
// per unit of time): a point (x, y, z) of the unit band goes to
// position + Ry(turns 2 pi y + spin time) (x width, y height, z width).
// The surface is written to the G-buffer as the fir's is.
#version 330 core

uniform mat4 ModelViewMatrix;
uniform mat4 ProjectionMatrix;
uniform mat3 NormalMatrix;
uniform vec3 twisterPosition[4];
uniform vec4 twisterParams[4];
uniform float time;

in vec3 POSITION;
in vec3 NORMAL;
in vec4 TANGENT; // xyz the tangent, w the bitangent's handedness
in vec2 TEXCOORD;

out vec3 viewNormal;
out vec3 viewTangent;
out float handedness;
out vec2 uv;
out float viewZ;
flat out float farPlaneDistance;

// A turn about the upright axis, as the engine's heading turns (columns).
mat3 turnAboutY(float c, float s)
{
    return mat3(vec3(c, 0.0, s), vec3(0.0, 1.0, 0.0), vec3(-s, 0.0, c));
}

void main()
{
    int band = clamp(int(floor(TEXCOORD.x)), 0, 3);
    vec4 shape = twisterParams[band];
    float twist = shape.z * 6.28318531;
    float angle = twist * POSITION.y + shape.w * time;
    float c = cos(angle), s = sin(angle);
    mat3 turn = turnAboutY(c, s);
    vec3 stretched = POSITION * vec3(shape.y, shape.x, shape.y);
    vec3 world = twisterPosition[band] + turn * stretched;

    // The map's derivative: the stretch turned, and up the band the turn
    // itself sweeping the point round. Normals go through its inverse
    // transpose, tangents through it.
    mat3 derivative = turn * mat3(vec3(shape.y, 0.0, 0.0), vec3(0.0, shape.x, 0.0), vec3(0.0, 0.0, shape.y));
    derivative[1] += turnAboutY(-s, c) * vec3(stretched.x, 0.0, stretched.z) * twist;
    vec3 worldNormal = transpose(inverse(derivative)) * NORMAL;
    vec3 worldTangent = derivative * TANGENT.xyz;

    vec4 viewPosition = ModelViewMatrix * vec4(world, 1.0);
    viewZ = viewPosition.z;
    viewNormal = NormalMatrix * worldNormal;
    viewTangent = mat3(ModelViewMatrix) * worldTangent;
    handedness = TANGENT.w < 0.0 ? -1.0 : 1.0;
    // Along the band the needles' texture repeats; across it, it is spread once.
    uv = vec2(fract(TEXCOORD.x), TEXCOORD.y * shape.x * 0.5);
    farPlaneDistance = ProjectionMatrix[3][2] / (ProjectionMatrix[2][2] + 1.0);
    gl_Position = ProjectionMatrix * viewPosition;
}

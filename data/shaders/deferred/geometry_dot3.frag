// The G-buffer's geometry pass: albedo and specular intensity from the
// "diffuse" and "specular" textures, the view-space normal bent by the
// tangent-space "bump" map, and linear depth.
#version 330 core
#include <common/gbuffer.glsl>

uniform sampler2D diffuse;
uniform sampler2D specular;
uniform sampler2D bump;

in vec3 viewNormal;
in vec3 viewTangent;
in float handedness;
in vec2 uv;
in float viewZ;
flat in float farPlaneDistance;

layout(location = 0) out vec4 diffuseSpecular;
layout(location = 1) out vec4 normalDepth;

void main()
{
    vec3 normal = normalize(gl_FrontFacing ? viewNormal : -viewNormal);
    // The tangent made square to the normal; a mesh without tangents keeps
    // its smooth normal.
    vec3 tangent = viewTangent - normal * dot(normal, viewTangent);
    float tangentLength2 = dot(tangent, tangent);
    if (tangentLength2 > 1e-12) {
        tangent *= inversesqrt(tangentLength2);
        vec3 bitangent = cross(normal, tangent) * handedness;
        vec3 bent = texture(bump, uv).xyz * 2.0 - 1.0;
        normal = normalize(tangent * bent.x + bitangent * bent.y + normal * bent.z);
    }
    // Images are stored gamma-encoded; squaring is close enough to decoding
    // them to the linear albedo the light programs multiply with.
    vec3 albedo = texture(diffuse, uv).rgb;
    diffuseSpecular = vec4(albedo * albedo, texture(specular, uv).g);
    normalDepth = packNormalDepth(normal, viewZ, farPlaneDistance);
}

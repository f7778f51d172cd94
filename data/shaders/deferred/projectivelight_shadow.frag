// Projective lights that cast shadows.
#version 330 core
#define SHADOWED
#include <deferred/projective.glsl>

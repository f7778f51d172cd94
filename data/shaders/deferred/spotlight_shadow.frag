// Spot lights that cast shadows.
#version 330 core
#define SHADOWED
#include <deferred/spot.glsl>

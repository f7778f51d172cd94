// Spot lights: the light arrives as one point.
#version 330 core
#include <deferred/light_vertex.glsl>

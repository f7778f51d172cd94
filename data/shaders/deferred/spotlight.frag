// Spot lights without shadows.
#version 330 core
#include <deferred/spot.glsl>

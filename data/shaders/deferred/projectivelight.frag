// Projective lights without shadows.
#version 330 core
#include <deferred/projective.glsl>

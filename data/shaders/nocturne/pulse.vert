#version 420 core
#include <nocturne/quad.glsl>

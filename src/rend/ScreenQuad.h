// The unit square that full-screen passes draw: four two-float vertices
// (1, 1), (0, 1), (1, 0), (0, 0), drawn as a triangle strip.
#pragma once

#include "core/Object.h"
#include "rend/BufferObject.h"

// A static vertex buffer holding the square, with its one POSITION attribute;
// none when the buffer cannot be created.
Ref<VertexBuffer> createScreenQuad();

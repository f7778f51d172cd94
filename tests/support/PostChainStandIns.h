// The post chain's content at a few texels, for programs that start the chain
// without the demo's data: its four render targets, any further textures
// named, and its fourteen programs built from one small pair of shaders.
#pragma once

#include <initializer_list>

// A vertex program that spans the screen quad, for the stand-in programs.
extern const char* const STAND_IN_VERTEX;

// Registers the targets and programs; a program whose shaders do not compile
// is left out, as the loader would.
void addPostChainStandIns(const char* fragment, std::initializer_list<const char*> moreTextures = {});

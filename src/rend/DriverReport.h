// The driver report written at start-up and the test of the requested version.
#pragma once

#include <GL/glew.h>

#include <string>

// Writes the "driver", "limits", "extensions" and (when the window system
// gives one) "glx" sections; returns 1 when the version of the glVersion
// index is missing, else 0.
int checkExtensions(int glVersion, const char* windowSystemExtensions);

// GLEW's text for an initialisation error code; codes above 4 use the text of 4.
const char* glewErrorText(GLenum code);

// Writes each blank-separated piece as one line; the last piece only when it
// has at least two characters, so a trailing blank adds no empty line.
void writeExtensionString(const std::string& extensions);

// The textures the demo generates at start-up: colour gradients from ".grad"
// files, random unit normals and the curl-noise velocity fields.
#pragma once

#include "core/Object.h"
#include "rend/TextureState.h"

#include <cstdint>
#include <string>
#include <vector>

class CurlNoise3D;
class Texture;

namespace GeneratedTextures {

// A gradient file: 256 entries of red, green, blue bytes, entry i the colour
// at i/255 along the gradient.
constexpr int GRADIENT_ENTRIES = 256;
constexpr int GRADIENT_BYTES = GRADIENT_ENTRIES * 3;

constexpr int RANDOM_NORMALS_SIZE = 32;
constexpr uint32_t RANDOM_NORMALS_SEED = 1;
constexpr int CURL_2D_SIZE = 256;
constexpr uint32_t CURL_2D_SEED = 123456789;
constexpr int CURL_3D_SIZE = 32;

// The gradients read from "<data folder><name>.grad".
const std::vector<std::string>& gradientNames();

// The 768 bytes of a gradient file. Whatever the file does not supply is the
// grey ramp (i, i, i): all of it when the file cannot be opened, the entries
// past its end when it is short (a cut entry keeps the bytes it has). A
// missing, short or long file gets a log line.
std::vector<uint8_t> readGradient(const std::string& path);

// 32 x 32 unit vectors (x, y, z), rows with x fastest, from Gaussian draws.
std::vector<float> randomNormals();
// 256 x 256 random unit 2-vectors, smoothed in place and not renormalised.
std::vector<float> curlVelocity2D();
// 32 x 32 x 32 unit curl vectors (x fastest, then y, then z) sampled over
// [-1, 1) in steps of 1/16.
std::vector<float> curlVelocity3D(const CurlNoise3D& field);

// How the gradients and the random fields are sampled.
TextureState gradientState(const Texture& texture);
TextureState randomFieldState(const Texture& texture);

// Uploaded textures with their sampler state, unbound; empty when the driver
// refuses the size.
Ref<Texture> createGradientTexture(const std::vector<uint8_t>& entries);
Ref<Texture> createRandomNormalsTexture(const std::vector<float>& normals);
Ref<Texture> createCurlVelocity2DTexture(const std::vector<float>& velocities);
Ref<Texture> createCurlVelocity3DTexture(const std::vector<float>& velocities);

// Generates every texture into the texture registry. A name the registry
// already holds (a texture of the content description) is kept, and that
// texture is not generated at all. Always true: a texture the driver refuses
// is logged and left out.
bool createAll(const std::string& dataFolder);

}

// Start-up textures: gradient files, random normals and curl-noise velocities,
// their upload and their registration by name.
#include "nocturne/GeneratedTextures.h"

#include "content/Registry.h"
#include "core/Log.h"
#include "core/Random.h"
#include "effects/SimpleCurl3D.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"
#include "rend/Texture3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace GeneratedTextures {

namespace {
// Scales a vector to unit length; a zero vector has no direction and stays zero.
template <size_t N>
void normalizeInPlace(float* v)
{
    float lengthSquared = 0.0f;
    for (size_t i = 0; i < N; ++i)
        lengthSquared += v[i] * v[i];
    // A NaN sum also fails this test, and the vector is left unchanged.
    if (!(lengthSquared > 0.0f))
        return;
    const float length = std::sqrt(lengthSquared);
    for (size_t i = 0; i < N; ++i)
        v[i] /= length;
}

// Registers what make returns under name, unless the registry has the name.
void generateUnlessDefined(const std::string& name, const std::function<Ref<Texture>()>& make)
{
    Log& log = Log::instance();
    // Content textures take precedence: make is never called when the name is taken, so nothing is
    // generated for it.
    if (textureRegistry().find(name)) {
        log.printf("Texture %s is defined by the content and kept", name.c_str());
        return;
    }
    Ref<Texture> texture = make();
    // A failed make is logged, and nothing is registered under the name.
    if (!texture) {
        log.printf("Texture %s could not be created", name.c_str());
        return;
    }
    textureRegistry().add(name, texture);
}

// Uploads, applies the sampler state and unbinds a created texture.
template <class Kind>
Ref<Texture> finish(const Ref<Kind>& texture, const void* texels, const TextureState& state)
{
    // The texture is bound for the upload and sampler calls and unbound afterwards, so no binding
    // is left behind.
    texture->bind();
    texture->uploadData(texels);
    texture->setTextureState(state);
    texture->unbind();
    return texture;
}
}

const std::vector<std::string>& gradientNames()
{
    // The list is built on the first call and shared by every later one.
    static const std::vector<std::string> names = {"hos_gradient"};
    return names;
}

std::vector<uint8_t> readGradient(const std::string& path)
{
    // The default is a grey ramp, with entry i holding i in all three channels. This is what
    // remains wherever the file gives no bytes.
    std::vector<uint8_t> entries(GRADIENT_BYTES);
    for (int i = 0; i < GRADIENT_ENTRIES; ++i)
        for (int c = 0; c < 3; ++c)
            entries[static_cast<size_t>(i * 3 + c)] = static_cast<uint8_t>(i);

    Log& log = Log::instance();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        log.printf("Gradient %s cannot be opened; the grey ramp stands in", path.c_str());
        return entries;
    }
    uint8_t bytes[GRADIENT_BYTES];
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    // Reading one extra byte after a full buffer tells a longer file from one of exactly the right
    // length.
    const bool longer = got == sizeof bytes && std::fgetc(file) != EOF;
    std::fclose(file);

    // File bytes replace the ramp from the start: a 30-byte file sets the first 10 entries and
    // leaves the rest grey.
    std::copy(bytes, bytes + got, entries.begin());
    if (got < sizeof bytes)
        log.printf("Gradient %s holds %zu of %d bytes; the entries past its end are the grey ramp", path.c_str(),
                   got, GRADIENT_BYTES);
    else if (longer)
        log.printf("Gradient %s is longer than %d bytes; the rest is ignored", path.c_str(), GRADIENT_BYTES);
    return entries;
}

std::vector<float> randomNormals()
{
    constexpr size_t TEXELS = RANDOM_NORMALS_SIZE * RANDOM_NORMALS_SIZE;
    std::vector<float> normals(TEXELS * 3);
    Random random(RANDOM_NORMALS_SEED);
    for (size_t i = 0; i < TEXELS; ++i) {
        float* texel = &normals[i * 3];
        // Three Gaussian components, once normalised, give a direction with no preferred axis; a
        // draw of all zeros stays the zero vector.
        texel[0] = random.gaussian(1.0f);
        texel[1] = random.gaussian(1.0f);
        texel[2] = random.gaussian(1.0f);
        normalizeInPlace<3>(texel);
    }
    return normals;
}

std::vector<float> curlVelocity2D()
{
    constexpr size_t TEXELS = CURL_2D_SIZE * CURL_2D_SIZE;
    // Used as a mask, WRAP turns an index past the end back to the start when TEXELS is a power of
    // two.
    constexpr size_t WRAP = TEXELS - 1;
    std::vector<float> field(TEXELS * 2);
    Random random(CURL_2D_SEED);
    for (size_t i = 0; i < TEXELS; ++i) {
        float* texel = &field[i * 2];
        texel[0] = random.uniform();
        texel[1] = random.uniform();
        normalizeInPlace<2>(texel);
    }
    // In place and in increasing order: a texel reads its right, lower and
    // lower-right neighbours, which are still unsmoothed except where the
    // indices wrap past the end to texels already replaced.
    for (size_t k = 0; k < TEXELS; ++k) {
        // Neighbours come from the flat index: k + 1 at the end of a row is the next row's first
        // texel, and adding CURL_2D_SIZE gives the texel one row below.
        const float* right = &field[((k + 1) & WRAP) * 2];
        const float* below = &field[((k + CURL_2D_SIZE) & WRAP) * 2];
        const float* belowRight = &field[((k + CURL_2D_SIZE + 1) & WRAP) * 2];
        float* texel = &field[k * 2];
        for (size_t c = 0; c < 2; ++c)
            texel[c] = 0.25f * (right[c] + texel[c] + below[c] + belowRight[c]);
    }
    return field;
}

std::vector<float> curlVelocity3D(const CurlNoise3D& field)
{
    constexpr int N = CURL_3D_SIZE;
    std::vector<float> velocities(static_cast<size_t>(N) * N * N * 3);
    float* texel = velocities.data();
    // Index 0 maps to -1, 16 to 0 and 32 to 1, so each texel is a sixteenth of a unit apart.
    auto coordinate = [](int index) { return static_cast<float>(index) / 16.0f - 1.0f; };
    // x varies fastest, then y, then z, which is the order the texels are stored and uploaded.
    for (int kz = 0; kz < N; ++kz)
        for (int jy = 0; jy < N; ++jy)
            for (int ix = 0; ix < N; ++ix, texel += 3) {
                const Vector3 curl = field.curl({coordinate(ix), coordinate(jy), coordinate(kz)});
                texel[0] = curl.x;
                texel[1] = curl.y;
                texel[2] = curl.z;
                // Only the curl's direction is kept; a zero curl stays zero.
                normalizeInPlace<3>(texel);
            }
    return velocities;
}

TextureState gradientState(const Texture& texture)
{
    // The state starts from the texture's current one, so fields not set here keep their values.
    TextureState state = texture.state();
    state.magFilter = FilterLinear;
    state.minFilter = FilterLinear;
    state.wrapS = state.wrapT = state.wrapR = WrapEdge;
    return state;
}

TextureState randomFieldState(const Texture& texture)
{
    TextureState state = texture.state();
    state.minFilter = FilterNearest;
    state.magFilter = FilterLinear;
    state.wrapS = state.wrapT = state.wrapR = WrapRepeat;
    state.swizzleRed = SwizzleRed;
    state.swizzleGreen = SwizzleGreen;
    state.swizzleBlue = SwizzleBlue;
    // Alpha is forced to one for both field textures, whose formats hold two or three channels.
    state.swizzleAlpha = SwizzleOne;
    return state;
}

Ref<Texture> createGradientTexture(const std::vector<uint8_t>& entries)
{
    Ref<Texture1D> texture(new Texture1D());
    // A wrongly sized input is refused before anything is created or uploaded; the empty reference
    // makes generateUnlessDefined log it.
    if (entries.size() != GRADIENT_BYTES || !texture->create(GRADIENT_ENTRIES, FormatRGB888))
        return {};
    return finish(texture, entries.data(), gradientState(*texture));
}

Ref<Texture> createRandomNormalsTexture(const std::vector<float>& normals)
{
    Ref<Texture2D> texture(new Texture2D());
    if (normals.size() != size_t(RANDOM_NORMALS_SIZE) * RANDOM_NORMALS_SIZE * 3 ||
        !texture->create(RANDOM_NORMALS_SIZE, RANDOM_NORMALS_SIZE, FormatRGBFP32))
        return {};
    return finish(texture, normals.data(), randomFieldState(*texture));
}

Ref<Texture> createCurlVelocity2DTexture(const std::vector<float>& velocities)
{
    Ref<Texture2D> texture(new Texture2D());
    if (velocities.size() != size_t(CURL_2D_SIZE) * CURL_2D_SIZE * 2 ||
        !texture->create(CURL_2D_SIZE, CURL_2D_SIZE, FormatRedGreenFP32))
        return {};
    return finish(texture, velocities.data(), randomFieldState(*texture));
}

Ref<Texture> createCurlVelocity3DTexture(const std::vector<float>& velocities)
{
    Ref<Texture3D> texture(new Texture3D());
    if (velocities.size() != size_t(CURL_3D_SIZE) * CURL_3D_SIZE * CURL_3D_SIZE * 3 ||
        !texture->create(CURL_3D_SIZE, CURL_3D_SIZE, CURL_3D_SIZE, FormatRGBFP32))
        return {};
    return finish(texture, velocities.data(), randomFieldState(*texture));
}

bool createAll(const std::string& dataFolder)
{
    for (const std::string& name : gradientNames())
        generateUnlessDefined(name, [&] { return createGradientTexture(readGradient(dataFolder + name + ".grad")); });
    generateUnlessDefined("random_normals", [] { return createRandomNormalsTexture(randomNormals()); });
    generateUnlessDefined("curl_vel_2d", [] { return createCurlVelocity2DTexture(curlVelocity2D()); });
    generateUnlessDefined("curl_vel_3d", [] {
        // The field uses its default step.
        Ref<SimpleCurl3D> field(new SimpleCurl3D());
        return createCurlVelocity3DTexture(curlVelocity3D(*field));
    });
    // Failures of single textures are only logged, so the result is always true.
    return true;
}

}

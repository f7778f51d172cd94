// What each post effect does to pictures: small synthetic inputs drawn into
// the G-buffer and light textures (or straight into the scene colour), the
// effect run, its result read back. The last test writes pictures of every
// effect over a lit night scene to the build folder, to be looked at.
#include "PostRig.h"

#include "GLTestContext.h"
#include "TestLog.h"

#include "content/Registry.h"
#include "core/GzipStream.h"
#include "rend/PNGLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

constexpr float ONE_STEP = 1.0f / 255.0f;

// The scene colour as the SSAO pass would leave it, written directly:
// rgb per pixel from a function, occlusion 1 (open) everywhere.
template <class Colour>
void writeSceneColour(int width, int height, Colour colour)
{
    std::vector<float> texels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* texel = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const Vector3 c = colour(x, y);
            texel[0] = c.x;
            texel[1] = c.y;
            texel[2] = c.z;
            texel[3] = 1.0f;
        }
    Texture* texture = textureRegistry().find("ssao_buffer");
    glBindTexture(GL_TEXTURE_2D, texture->handle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

Pixels read(const char* texture)
{
    return PostRig::readTexture(*textureRegistry().find(texture));
}

// A room corner: a floor and a back wall in flat, even light.
SyntheticScene corner(const Vector3& colour)
{
    SyntheticScene scene;
    scene.planes.push_back({{0, 1, 0}, -1.0f, colour});
    scene.planes.push_back({{0, 0, 1}, -4.0f, colour});
    scene.ambient = {0.5f, 0.5f, 0.5f};
    return scene;
}

// The first row, from the bottom, of the back wall over the floor.
int creaseRow(const Pixels& normals)
{
    const int middle = normals.width / 2;
    for (int y = 1; y < normals.height; ++y)
        if (normals.at(middle, y)[2] > 0.5f && normals.at(middle, y - 1)[1] > 0.5f)
            return y;
    return -1;
}

// The composite draws into the window's back buffer, so each test makes a
// window of its pictures' size rather than the device fixture's.
class PostEffects : public ::testing::Test {
protected:
    // A chain over targets of width x height, effect buffers divided by divisor.
    void start(int width, int height, int divisor)
    {
        gl = std::make_unique<GLTestContext>(4, 2, width, height);
        ASSERT_TRUE(gl->ready());
        device = new Device();
        rig = std::make_unique<PostRig>(NOCTURNE_SOURCE_DIR "/data/", width, height, divisor);
        ASSERT_TRUE(rig->ready());
        chain = new BlitEngine();
        ASSERT_TRUE(chain->init("hos_gradient", width, height));
        rig->handCamera(*chain);
    }

    void TearDown() override
    {
        chain.reset();
        rig.reset();
        device.reset();
        gl.reset();
    }

    TestLog log;
    std::unique_ptr<GLTestContext> gl;
    Ref<Device> device;
    std::unique_ptr<PostRig> rig;
    Ref<BlitEngine> chain;
};

} // namespace

TEST_F(PostEffects, OcclusionDarkensTheCornerAndLeavesTheWallAlone)
{
    start(128, 96, 4);
    rig->renderScene(*device, corner({0.8f, 0.8f, 0.8f}));
    chain->ssao->radius = 0.5f;
    chain->ssao->giScale = 0.0f;
    chain->render(*device);
    const Pixels light = read("light_accumulation");
    const Pixels final = PostRig::readBackbuffer(128, 96);
    const int crease = creaseRow(read("normal_depth"));
    ASSERT_GT(crease, 10);
    ASSERT_LT(crease, 60);

    // Row by row, what the picture keeps of the light.
    const auto kept = [&](int y) {
        double sum = 0.0;
        for (int x = 8; x < 120; ++x)
            sum += final.at(x, y)[0] / light.at(x, y)[0];
        return sum / 112.0;
    };
    // The flat wall well above the crease and the flat floor well below are untouched.
    for (int y : {crease + 20, crease + 30, 3, 8})
        for (int x : {10, 64, 118})
            EXPECT_NEAR(final.at(x, y)[0], light.at(x, y)[0], ONE_STEP) << x << ", " << y;
    // Across the crease the corner is clearly darker.
    double band = 0.0;
    for (int y = crease - 3; y <= crease + 3; ++y)
        band += kept(y);
    EXPECT_LT(band / 7.0, 0.9);
    EXPECT_LT(std::min({kept(crease - 1), kept(crease), kept(crease + 1)}), 0.85);
}

TEST_F(PostEffects, ColourBleedsFromAWallOntoTheFloorByGiScale)
{
    start(128, 96, 4);
    // A red wall over a white floor.
    SyntheticScene scene = corner({0.8f, 0.8f, 0.8f});
    scene.planes[1].colour = {0.9f, 0.1f, 0.1f};
    rig->renderScene(*device, scene);
    chain->ssao->radius = 0.5f;
    const int crease = creaseRow(read("normal_depth"));
    // Red over green on the floor just below the crease.
    const auto redness = [&](float giScale) {
        chain->ssao->giScale = giScale;
        chain->ssao->render(*device, chain->ssaoSets, 1);
        const Pixels bled = read("ssao_buffer");
        double red = 0.0, green = 0.0;
        for (int y = crease - 4; y < crease; ++y)
            for (int x = 8; x < 120; ++x)
                red += bled.at(x, y)[0], green += bled.at(x, y)[1];
        return red / green;
    };
    const double none = redness(0.0);
    EXPECT_NEAR(none, 1.0, 1e-3);
    EXPECT_GT(redness(1.0), none * 1.02);
    EXPECT_GT(redness(3.0), redness(1.0) * 1.02);
}

TEST_F(PostEffects, BlurSpreadsOneTexelEvenlyAndKeepsItsTotal)
{
    start(32, 32, 1);
    writeSceneColour(32, 32, [](int x, int y) { return x == 15 && y == 16 ? Vector3{8, 4, 2} : Vector3{}; });
    for (int passes : {1, 2}) {
        chain->dofBlur->render(*device, chain->dofBlurSets, passes);
        const Pixels blurred = read("dof_color");
        EXPECT_NEAR(blurred.sum(0), 8.0, 8.0 * 2e-3) << passes;
        EXPECT_NEAR(blurred.sum(2), 2.0, 2.0 * 2e-3) << passes;
        for (int d = 1; d <= 2 * passes; ++d) {
            const float right = blurred.at(15 + d, 16)[0];
            EXPECT_GT(right, 0.0f);
            EXPECT_NEAR(blurred.at(15 - d, 16)[0], right, right * 2e-3) << d;
            EXPECT_NEAR(blurred.at(15, 16 + d)[0], right, right * 2e-3) << d;
            EXPECT_NEAR(blurred.at(15, 16 - d)[0], right, right * 2e-3) << d;
        }
        EXPECT_LT(blurred.at(15, 16)[0], 8.0f * 0.3f);
    }
}

TEST_F(PostEffects, ShrinkingTheSceneMissesNoTexel)
{
    // Wherever one bright texel sits under a quarter-size pixel, the same
    // total reaches the blurred buffer.
    start(64, 32, 4);
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
            writeSceneColour(64, 32, [&](int x, int y) { return x == 28 + dx && y == 12 + dy ? Vector3{16, 16, 16} : Vector3{}; });
            chain->dofBlur->render(*device, chain->dofBlurSets, 1);
            EXPECT_NEAR(read("dof_color").sum(1) * 16.0, 16.0, 16.0 * 0.02) << dx << ", " << dy;
        }
}

TEST_F(PostEffects, GlowLightsAroundABrightSpotAndLeavesTheDarkDark)
{
    start(64, 64, 4);
    writeSceneColour(64, 64, [](int x, int y) {
        return x >= 20 && x < 24 && y >= 40 && y < 44 ? Vector3{6, 5, 4} : Vector3{0.2f, 0.2f, 0.3f};
    });
    chain->glow->render(*device, chain->glowSets, 2);
    const Pixels glow = read("blur_color"); // 16 x 16, the spot at (5, 10)
    EXPECT_GT(glow.at(5, 10)[0], 0.1f);
    for (auto [x, y] : {std::pair{3, 10}, {7, 10}, {5, 8}, {5, 12}})
        EXPECT_GT(glow.at(x, y)[0], 0.01f) << x << ", " << y;
    // Far from the spot, and everywhere below the bright pass, nothing.
    for (auto [x, y] : {std::pair{13, 2}, {14, 14}, {1, 1}, {12, 10}})
        EXPECT_EQ(glow.at(x, y)[0], 0.0f) << x << ", " << y;

    // The composite adds it around the spot; the dark corner stays as it was.
    chain->effects[BlitEngine::EffectGlow] = true;
    chain->updateVariant();
    chain.get()->ssao.reset(); // keep the scene written above
    chain->passCounts[BlitEngine::EffectGlow] = 2;
    chain->render(*device);
    const Pixels final = PostRig::readBackbuffer(64, 64);
    EXPECT_GT(final.at(16, 42)[0], 0.2f + 0.05f);
    EXPECT_NEAR(final.at(60, 4)[0], 0.2f, ONE_STEP);
}

TEST_F(PostEffects, MotionBlurKeepsAStillPictureAndSmearsAlongACameraMove)
{
    start(128, 64, 1);
    SyntheticScene scene;
    scene.planes.push_back({{0, 0, 1}, -6.0f, {0.2f, 0.2f, 0.2f}});
    scene.spheres.push_back({{0, 0, -5}, 0.15f, {1, 1, 1}, {4, 4, 4}});
    scene.ambient = {0.5f, 0.5f, 0.5f};
    rig->renderScene(*device, scene);
    chain->ssao->render(*device, chain->ssaoSets, 1);
    const Pixels still = read("ssao_buffer");

    rig->handCamera(*chain);
    chain->motionBlur->render(*device, chain->motionBlurSets, 1);
    const Pixels same = read("dof_color");
    double largest = 0.0;
    for (size_t i = 0; i < same.values.size(); i += 4)
        largest = std::max(largest, double(std::fabs(same.values[i] - still.values[i] * still.values[i + 3])));
    EXPECT_LT(largest, 2e-3);

    // The camera was a unit to the side a frame ago: the lamp smears sideways only.
    rig->handCamera(*chain, translation({1.0f, 0, 0}), Matrix4());
    chain->motionBlur->render(*device, chain->motionBlurSets, 1);
    const Pixels moved = read("dof_color");
    // The lamp's disc: its centre and how far it reaches.
    int sumX = 0, sumY = 0, count = 0, top = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (still.at(x, y)[0] > 1.0f)
                sumX += x, sumY += y, ++count, top = std::max(top, y);
    ASSERT_GT(count, 0);
    const int lampX = sumX / count, lampY = sumY / count;
    const int outside = top - lampY + 2;
    EXPECT_LT(still.at(lampX + outside, lampY)[0], 0.2f);
    EXPECT_GT(moved.at(lampX + outside, lampY)[0], 0.3f);
    EXPECT_GT(moved.at(lampX - outside, lampY)[0], 0.3f);
    EXPECT_LT(moved.at(lampX, lampY + outside)[0], 0.2f);
    EXPECT_LT(moved.at(lampX, lampY)[0], still.at(lampX, lampY)[0]);
}

TEST_F(PostEffects, TheCompositeWithEverythingOffReproducesTheScene)
{
    start(64, 32, 4);
    // A wall of graded colours: no corner, so no occlusion.
    writeSceneColour(64, 32, [](int x, int y) { return Vector3{x / 63.0f, y / 31.0f, 0.5f * (1.0f - x / 63.0f)}; });
    chain->ssao.reset();
    for (float fade : {0.0f, 1.0f}) {
        // An identity look-up table changes nothing either.
        chain->lutFade = fade;
        chain->render(*device);
        const Pixels final = PostRig::readBackbuffer(64, 32);
        float worst = 0.0f;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const float expected[3] = {x / 63.0f, y / 31.0f, 0.5f * (1.0f - x / 63.0f)};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::fabs(final.at(x, y)[c] - expected[c]));
            }
        EXPECT_LE(worst, ONE_STEP) << "lut_fade " << fade;
    }
}

namespace {

// Mean absolute difference of two pictures, over all colour channels.
double difference(const Pixels& a, const Pixels& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (i % 4 != 3)
            sum += std::fabs(a.values[i] - b.values[i]);
    return sum / double(a.values.size() / 4 * 3);
}

// A grading table for the pictures: cool, lifted shadows and warm highlights.
void writeNightGrade()
{
    std::vector<uint8_t> table(16 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 16; ++x) {
            const float r = float(x) / 15.0f, g = float(y % 16) / 15.0f, b = float(y / 16) / 15.0f;
            const float l = 0.3f * r + 0.6f * g + 0.1f * b;
            const float out[3] = {r * (0.85f + 0.25f * l), g * (0.92f + 0.1f * l), b * 1.05f + 0.05f * (1.0f - l)};
            for (int c = 0; c < 3; ++c)
                table[size_t(y * 16 + x) * 4 + size_t(c)] = uint8_t(std::clamp(out[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            table[size_t(y * 16 + x) * 4 + 3] = 255;
        }
    Texture* lut = textureRegistry().find("color_map");
    glBindTexture(GL_TEXTURE_2D, lut->handle());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 256, GL_RGBA, GL_UNSIGNED_BYTE, table.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

TEST_F(PostEffects, PicturesOfEveryEffect)
{
    const int width = 480, height = 270;
    start(width, height, 4);
    const std::filesystem::path folder = std::filesystem::path(NOCTURNE_BINARY_DIR) / "post_pictures";
    std::filesystem::create_directories(folder);
    rig->renderScene(*device, nightScene());
    chain->gammaParams[1] = 2.2f;
    chain->ssao->radius = 0.5f;

    // One picture per effect, each with only that effect on (the SSAO pass
    // always runs; its strength is 0 for the plain scene).
    struct Shot {
        const char* name;
        std::function<void(BlitEngine&)> set;
    };
    const auto only = [](int effect, int passes) {
        return [effect, passes](BlitEngine& c) {
            c.effects[effect] = true;
            c.passCounts[effect == BlitEngine::EffectDepthOfField ? BlitEngine::EffectStored : effect] = passes;
        };
    };
    const std::vector<Shot> shots = {
        {"scene", [](BlitEngine& c) { c.ssao->attScale = 0.0f, c.ssao->giScale = 0.0f; }},
        {"ssao", [](BlitEngine&) {}},
        {"glow", only(BlitEngine::EffectGlow, 3)},
        {"dof",
         [&](BlitEngine& c) {
             only(BlitEngine::EffectDepthOfField, 2)(c);
             const float focus[4] = {5.0f, 0.5f, 3.0f, 0.0f};
             std::copy(focus, focus + 4, c.dofParams);
         }},
        {"streaks",
         [&](BlitEngine& c) {
             only(BlitEngine::EffectLightStreaks, 1)(c);
             const float v = 0.4f, color[4] = {1 - v, 1 - v, 1 - v, 1 / (1 - v)};
             std::copy(color, color + 4, c.lightStreaks->color);
         }},
        {"radial",
         [&](BlitEngine& c) {
             only(BlitEngine::EffectRadialBlur, 2)(c);
             const float origin[2] = {0.6f, 0.62f}, params[2] = {0.35f, 0.9f};
             std::copy(origin, origin + 2, c.radialBlur->origin);
             std::copy(params, params + 2, c.radialBlur->params);
         }},
        {"motion",
         [&](BlitEngine& c) {
             c.effects[BlitEngine::EffectDepthOfField] = c.effects[BlitEngine::EffectMotionBlur] = true;
             const float everywhere[4] = {0.0f, -1.0f, 0.0f, 0.0f};
             std::copy(everywhere, everywhere + 4, c.dofParams);
             rig->handCamera(c, rotationHPB(0.03f, 0.0f, 0.0f) * translation({0.1f, 0, 0}), Matrix4());
         }},
        {"graded",
         [&](BlitEngine& c) {
             writeNightGrade();
             c.lutFade = 1.0f;
             c.noiseParams[2] = 0.04f;
             const float wobble[4] = {0.004f, 0.1f, 0.3f, 0.0f};
             std::copy(wobble, wobble + 4, c.distortParams);
         }},
        {"final",
         [&](BlitEngine& c) {
             only(BlitEngine::EffectGlow, 2)(c);
             only(BlitEngine::EffectDepthOfField, 2)(c);
             const float focus[4] = {6.0f, 2.0f, 8.0f, 0.0f};
             std::copy(focus, focus + 4, c.dofParams);
             c.lutFade = 0.6f;
             c.noiseParams[2] = 0.02f;
         }},
    };
    Pixels plain;
    for (const Shot& shot : shots) {
        chain = new BlitEngine();
        ASSERT_TRUE(chain->init("hos_gradient", width, height));
        rig->handCamera(*chain);
        chain->gammaParams[1] = 2.2f;
        chain->ssao->radius = 0.5f;
        shot.set(*chain);
        chain->updateVariant();
        chain->render(*device);
        const Pixels picture = PostRig::readBackbuffer(width, height);
        EXPECT_TRUE(PostRig::savePicture(picture, (folder / (std::string(shot.name) + ".png")).string()));
        if (plain.values.empty())
            plain = picture;
        else
            EXPECT_GT(difference(picture, plain), 1e-3) << shot.name << " changed nothing";
        if (std::string(shot.name) == "ssao") {
            Pixels occlusion = read("ssao_buffer");
            for (size_t i = 0; i < occlusion.values.size(); i += 4)
                occlusion.values[i] = occlusion.values[i + 1] = occlusion.values[i + 2] = occlusion.values[i + 3];
            EXPECT_TRUE(PostRig::savePicture(occlusion, (folder / "occlusion.png").string()));
        }
    }
}

TEST_F(PostEffects, TheDemosOwnSettingsAndTablesMakeItsPicture)
{
    const int width = 480, height = 270;
    start(width, height, 4);
    // The demo's colour table, noise and night gradient in place of the rig's.
    const std::string data = NOCTURNE_SOURCE_DIR "/data/";
    PNGLoader png;
    for (const char* name : {"color_map", "noise"}) {
        Ref<Texture> texture = png.loadTexture(data + "textures/" + name + ".png");
        ASSERT_TRUE(texture) << name;
        texture->bind();
        TextureState state = texture->state();
        state.magFilter = state.minFilter = FilterLinear;
        state.wrapS = state.wrapT = std::string(name) == "noise" ? WrapRepeat : WrapEdge;
        texture->setTextureState(state);
        texture->unbind();
        textureRegistry().remove(name);
        textureRegistry().add(name, texture);
    }
    std::ifstream gradientFile(data + "hos_gradient.grad", std::ios::binary);
    std::vector<char> gradient(768);
    ASSERT_TRUE(gradientFile.read(gradient.data(), 768));
    Texture* ramp = textureRegistry().find("hos_gradient");
    glBindTexture(GL_TEXTURE_1D, ramp->handle());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 256, GL_RGB, GL_UNSIGNED_BYTE, gradient.data());
    glBindTexture(GL_TEXTURE_1D, 0);

    chain = new BlitEngine();
    ASSERT_TRUE(chain->init("hos_gradient", width, height));
    gzifstream settings((data + "spireholm.dat").c_str());
    ASSERT_TRUE(chain->read(settings));
    // The demo begins with light streaks and depth of field.
    EXPECT_EQ(chain->variant(), BlitEngine::VariantGlow | BlitEngine::VariantDepthOfField);

    rig->renderScene(*device, nightScene());
    rig->handCamera(*chain);
    chain->render(*device);
    const Pixels picture = PostRig::readBackbuffer(width, height);
    const std::filesystem::path folder = std::filesystem::path(NOCTURNE_BINARY_DIR) / "post_pictures";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(PostRig::savePicture(picture, (folder / "demo.png").string()));
    double sum = 0.0;
    for (size_t i = 0; i < picture.values.size(); i += 4)
        sum += picture.values[i + 1];
    EXPECT_GT(sum / double(width * height), 0.02);
}

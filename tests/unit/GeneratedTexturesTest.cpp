// The start-up textures' contents, computed on the CPU: gradient files good
// and bad, random normals, the smoothed 2D field and the 3D curl field, each
// against a computation of the test's own.
#include "effects/SimpleCurl3D.h"
#include "nocturne/GeneratedTextures.h"

#include "ReferenceNoise.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// The generator's uniform draws the long way round: the state's top 23 bits
// over 2^22, less one.
struct Draws {
    uint64_t state;
    explicit Draws(uint64_t seed) : state(seed) {}
    double uniform()
    {
        state = state * 16807u % 4294967296ull;
        return std::ldexp(static_cast<double>(state >> 9), -22) - 1.0;
    }
    double gaussian()
    {
        for (;;) {
            // s is held in single precision, as the generator holds it: near 1
            // its logarithm keeps only the bits that precision leaves.
            const double a = uniform(), b = uniform();
            const double s = static_cast<float>(static_cast<float>(a * a) + static_cast<float>(b * b));
            if (s > 0.0 && s <= 1.0)
                return std::sqrt(-2.0 * std::log(s) / s) * a;
        }
    }
};

std::vector<uint8_t> greyRamp()
{
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.insert(ramp.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    return ramp;
}

std::string patternBytes(size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
    return bytes;
}
}

TEST(GeneratedTextures, GradientFilesOfEveryShapeGiveADefinedTable)
{
    TempDir folder;
    std::filesystem::create_directory(folder / "folder.grad");
    const struct {
        const char* what;
        const char* file;
        long bytes; // -1: the file is not written
        size_t fromFile;
        const char* logLine; // nullptr: nothing logged
    } cases[] = {
        {"exact", "exact.grad", 768, 768, nullptr},
        {"missing", "missing.grad", -1, 0, "cannot be opened; the grey ramp stands in"},
        {"empty", "empty.grad", 0, 0, "holds 0 of 768 bytes; the entries past its end are the grey ramp"},
        {"short, whole entries", "short.grad", 300, 300,
         "holds 300 of 768 bytes; the entries past its end are the grey ramp"},
        {"short, a cut entry", "cut.grad", 767, 767, "holds 767 of 768 bytes; the entries past its end are the grey ramp"},
        {"long", "long.grad", 1000, 768, "is longer than 768 bytes; the rest is ignored"},
        {"a folder", "folder.grad", -1, 0, "holds 0 of 768 bytes; the entries past its end are the grey ramp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / c.file).string();
        if (c.bytes >= 0)
            writeFile(path, patternBytes(static_cast<size_t>(c.bytes)));
        TestLog log;
        const std::vector<uint8_t> table = GeneratedTextures::readGradient(path);

        std::vector<uint8_t> expected = greyRamp();
        const std::string pattern = patternBytes(c.fromFile);
        std::copy(pattern.begin(), pattern.end(), expected.begin());
        EXPECT_EQ(table, expected);
        if (c.logLine)
            EXPECT_TRUE(log.contains("Gradient " + path + " " + c.logLine)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

TEST(GeneratedTextures, RandomNormalsAreNormalisedGaussianTriples)
{
    const std::vector<float> normals = GeneratedTextures::randomNormals();
    ASSERT_EQ(normals.size(), 32u * 32u * 3u);
    Draws draws(1);
    for (size_t texel = 0; texel < 1024; ++texel) {
        const double x = draws.gaussian(), y = draws.gaussian(), z = draws.gaussian();
        const double length = std::sqrt(x * x + y * y + z * z);
        ASSERT_NEAR(normals[texel * 3 + 0], x / length, 2e-6) << texel;
        ASSERT_NEAR(normals[texel * 3 + 1], y / length, 2e-6) << texel;
        ASSERT_NEAR(normals[texel * 3 + 2], z / length, 2e-6) << texel;
    }
}

// Smoothing here reads each neighbour from the right copy: the unsmoothed
// field, or the smoothed one where the index wraps past the end.
TEST(GeneratedTextures, CurlVelocity2DIsSmoothedInPlaceInOrder)
{
    constexpr size_t N = 65536;
    Draws draws(123456789);
    std::vector<double> original(N * 2);
    for (size_t i = 0; i < N; ++i) {
        const double x = draws.uniform(), y = draws.uniform(), length = std::sqrt(x * x + y * y);
        original[i * 2] = x / length;
        original[i * 2 + 1] = y / length;
    }
    std::vector<double> smoothed(N * 2);
    for (size_t k = 0; k < N; ++k)
        for (size_t c = 0; c < 2; ++c) {
            auto neighbour = [&](size_t offset) {
                const size_t j = k + offset;
                return j < N ? original[j * 2 + c] : smoothed[(j - N) * 2 + c];
            };
            smoothed[k * 2 + c] = 0.25 * (neighbour(1) + neighbour(0) + neighbour(256) + neighbour(257));
        }

    const std::vector<float> field = GeneratedTextures::curlVelocity2D();
    ASSERT_EQ(field.size(), N * 2);
    for (size_t i = 0; i < N * 2; ++i)
        ASSERT_NEAR(field[i], smoothed[i], 2e-6) << "component " << i;
    // The first texel averages four unsmoothed unit vectors; the last reads
    // three that are already smoothed.
    EXPECT_NEAR(field[0], 0.25 * (original[2] + original[0] + original[512] + original[514]), 2e-6);
    EXPECT_NE(smoothed[(N - 1) * 2], 0.25 * (original[(N - 1) * 2] + original[0] + original[510] + original[512]));
}

TEST(GeneratedTextures, CurlVelocity3DHoldsUnitCurlsOverTheGrid)
{
    SimpleCurl3D field;
    const std::vector<float> velocities = GeneratedTextures::curlVelocity3D(field);
    ASSERT_EQ(velocities.size(), 32u * 32u * 32u * 3u);
    for (size_t texel = 0; texel < 32 * 32 * 32; ++texel) {
        const float* v = &velocities[texel * 3];
        ASSERT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 1e-5) << texel;
    }
    // Texel (ix, jy, kz) sits at (ix / 16 - 1, jy / 16 - 1, kz / 16 - 1), x fastest.
    const int probes[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {31, 31, 31}, {16, 5, 27}};
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe[0] << " " << probe[1] << " " << probe[2]);
        const auto curl = reference::curl(probe[0] / 16.0 - 1.0, probe[1] / 16.0 - 1.0, probe[2] / 16.0 - 1.0);
        const double length = std::sqrt(curl[0] * curl[0] + curl[1] * curl[1] + curl[2] * curl[2]);
        ASSERT_GT(length, 0.1);
        const float* v = &velocities[((probe[2] * 32 + probe[1]) * 32 + probe[0]) * 3];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(v[c], curl[c] / length, 5e-4 / length);
    }
}

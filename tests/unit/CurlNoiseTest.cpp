// The curl-noise field against the independent double-precision field of
// ReferenceNoise.h: the hash, the tables, the noise, the curl and its divergence.
#include "effects/SimpleCurl3D.h"

#include "ReferenceNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {
double length(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// A fixed seed, so each run checks the same points; the divergence test uses its own seed.
std::vector<Vector3> randomPoints(int count, float low, float high, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> coordinate(low, high);
    std::vector<Vector3> points;
    for (int i = 0; i < count; ++i)
        points.push_back({coordinate(generator), coordinate(generator), coordinate(generator)});
    return points;
}
}

TEST(CurlNoise, HashMatchesAnIndependentComputation)
{
    // Zero, adjacent values and both ends of the signed and unsigned ranges; the uniform value
    // must match exactly and lie in [-1, 1).
    for (uint32_t n : {0u, 1u, 171717u, 171718u, 0xBC602Fu, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SimpleCurl3D::hashBits(n), reference::hash(n));
        const float uniform = SimpleCurl3D::hashUniform(n);
        EXPECT_EQ(uniform, reference::hashUniform(n));
        EXPECT_GE(uniform, -1.0f);
        EXPECT_LT(uniform, 1.0f);
    }
}

TEST(CurlNoise, TablesMatchAnIndependentConstruction)
{
    SimpleCurl3D field;
    const reference::Tables& expected = reference::tables();
    std::vector<int> entries;
    // Each gradient must match within 1e-6 per component and be of unit length; permutation
    // entries must match exactly.
    for (int i = 0; i < SimpleCurl3D::TABLE_SIZE; ++i) {
        SCOPED_TRACE(i);
        const Vector3& g = field.gradient(i);
        EXPECT_NEAR(g.x, expected.gradients[i][0], 1e-6);
        EXPECT_NEAR(g.y, expected.gradients[i][1], 1e-6);
        EXPECT_NEAR(g.z, expected.gradients[i][2], 1e-6);
        EXPECT_NEAR(length(g.x, g.y, g.z), 1.0, 1e-6);
        EXPECT_EQ(field.permutationEntry(i), expected.permutation[i]);
        entries.push_back(field.permutationEntry(i));
    }
    // Still a permutation of 0 ... 127 after the shuffle, and a shuffled one.
    std::vector<int> identity(SimpleCurl3D::TABLE_SIZE);
    std::iota(identity.begin(), identity.end(), 0);
    // Unequal to the identity proves a shuffle happened; equal after sorting proves each index
    // appears exactly once.
    EXPECT_NE(entries, identity);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, identity);
}

TEST(CurlNoise, NoiseIsZeroOnTheLatticeAndMatchesTheReferenceBetween)
{
    SimpleCurl3D field;
    // Integer points, including negatives and points beyond one table period, must give exactly 0.
    for (int x : {-129, -1, 0, 1, 5, 127, 128, 300})
        for (int y : {-7, 0, 3, 128})
            for (int z : {-200, 0, 64})
                EXPECT_EQ(field.noise(float(x), float(y), float(z)), 0.0f) << x << " " << y << " " << z;

    double largest = 0.0;
    // The range spans more than one 128-cell period in each direction.
    for (const Vector3& p : randomPoints(2000, -140.0f, 140.0f)) {
        const double expected = reference::noise(p.x, p.y, p.z);
        ASSERT_NEAR(field.noise(p.x, p.y, p.z), expected, 2e-6) << p.x << " " << p.y << " " << p.z;
        largest = std::max(largest, std::fabs(expected));
    }
    // Guards against a field near zero everywhere passing the comparison trivially.
    EXPECT_GT(largest, 0.3);
    // The tables wrap every 128 cells.
    EXPECT_EQ(field.noise(0.25f, 7.5f, -3.125f), field.noise(128.25f, 7.5f - 256.0f, -3.125f + 128.0f));
}

TEST(CurlNoise, CoordinatesBeyondIntegersOrNotFiniteGiveDefinedValues)
{
    SimpleCurl3D field;
    // Non-finite coordinates are expected to give exactly 0.
    EXPECT_EQ(field.noise(NAN, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(field.noise(0.5f, INFINITY, 0.5f), 0.0f);
    // Far beyond int: whole numbers there, so lattice points, so 0.
    EXPECT_EQ(field.noise(3e9f, 0.5f, 0.5f), field.noise(0.0f, 0.5f, 0.5f));
    EXPECT_EQ(field.noise(-1e30f, 0.5f, 0.5f), field.noise(0.0f, 0.5f, 0.5f));
    // Huge coordinates must still give a finite curl.
    EXPECT_TRUE(std::isfinite(field.curl({1e20f, -1e20f, 0.5f}).x));
}

TEST(CurlNoise, PotentialShiftsTheNoiseForItsSecondAndThirdComponents)
{
    SimpleCurl3D field;
    const Vector3 p = field.potential(0.3f, -0.7f, 0.55f);
    const auto expected = reference::potential(0.3f, -0.7f, 0.55f);
    EXPECT_NEAR(p.x, expected[0], 2e-6);
    // The second and third components get a looser tolerance than the first, 2e-5 against 2e-6.
    EXPECT_NEAR(p.y, expected[1], 2e-5);
    EXPECT_NEAR(p.z, expected[2], 2e-5);
    // Each component alone must equal the one computed within the whole vector, bit for bit.
    EXPECT_EQ(p.x, field.potentialComponent(0, 0.3f, -0.7f, 0.55f));
    EXPECT_EQ(p.y, field.potentialComponent(1, 0.3f, -0.7f, 0.55f));
    EXPECT_EQ(p.z, field.potentialComponent(2, 0.3f, -0.7f, 0.55f));
}

TEST(CurlNoise, StepZeroIsReplacedAndTimeOnlyMoves)
{
    // Zero, negative and NaN steps fall back to DEFAULT_STEP; a positive step is kept.
    SimpleCurl3D demoField(0.0f);
    EXPECT_EQ(demoField.step(), CurlNoise3D::DEFAULT_STEP);
    EXPECT_EQ(SimpleCurl3D(-1.0f).step(), CurlNoise3D::DEFAULT_STEP);
    EXPECT_EQ(SimpleCurl3D(NAN).step(), CurlNoise3D::DEFAULT_STEP);
    EXPECT_EQ(SimpleCurl3D(0.01f).step(), 0.01f);
    EXPECT_TRUE(std::isfinite(demoField.curl({0.1f, 0.2f, 0.3f}).x));

    const Vector3 before = demoField.curl({0.1f, 0.2f, 0.3f});
    demoField.advance(0.5f);
    demoField.advance(0.25f);
    // Advances accumulate: 0.5 + 0.25 = 0.75, exact in float.
    EXPECT_EQ(demoField.time(), 0.75f);
    // Advancing time is expected to leave this field's curl unchanged.
    EXPECT_EQ(demoField.curl({0.1f, 0.2f, 0.3f}), before);
}

// Against the double-precision curl: the error of the chosen step, which the
// field's header states (at most 3e-4 where curls reach 2.5).
TEST(CurlNoise, CurlMatchesTheReferenceCurl)
{
    SimpleCurl3D field;
    double worst = 0.0, largest = 0.0;
    for (const Vector3& p : randomPoints(3000, -1.0f, 1.0f)) {
        const Vector3 c = field.curl(p);
        const auto expected = reference::curl(p.x, p.y, p.z);
        worst = std::max(worst, length(c.x - expected[0], c.y - expected[1], c.z - expected[2]));
        largest = std::max(largest, length(expected[0], expected[1], expected[2]));
    }
    // The stated 3e-4 bound with some margin; largest above 1 shows curls of real size were
    // sampled.
    EXPECT_LT(worst, 5e-4);
    EXPECT_GT(largest, 1.0);
}

// The divergence of the sampled field by central differences of our own, with
// a step unrelated to the field's. The bound is 1% of the sum of the three
// partial derivatives' sizes; a field that is not solenoidal (the potential
// itself) exceeds it, so the estimate can tell.
TEST(CurlNoise, CurlIsDivergenceFree)
{
    SimpleCurl3D field;
    constexpr float H = 0.01f;
    // Central differences along each axis of that axis's own component; sum is the divergence and
    // scale the sum of the partials' sizes, for example partials 0.6, -0.4 and -0.2 give sum 0 and
    // scale 1.2.
    auto divergence = [&](auto&& sample, const Vector3& p, double& scale) {
        double sum = 0.0;
        scale = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            Vector3 plus = p, minus = p;
            plus[axis] += H;
            minus[axis] -= H;
            const double partial = (double(sample(plus)[axis]) - double(sample(minus)[axis])) / (2.0 * H);
            sum += partial;
            scale += std::fabs(partial);
        }
        return sum;
    };
    auto curl = [&](const Vector3& p) { return field.curl(p); };
    auto potential = [&](const Vector3& p) { return field.potential(p.x, p.y, p.z); };

    int potentialsAboveBound = 0, points = 0;
    double worstRatio = 0.0;
    for (const Vector3& p : randomPoints(2000, -1.0f, 1.0f, 11)) {
        double scale = 0.0;
        const double div = divergence(curl, p, scale);
        // Skips points where the partials are small, so near-zero scales cannot inflate the ratio.
        if (scale < 0.5)
            continue;
        ++points;
        worstRatio = std::max(worstRatio, std::fabs(div) / scale);
        double potentialScale = 0.0;
        const double potentialDiv = divergence(potential, p, potentialScale);
        // The same 1% bound applied to the potential, which is not divergence-free, counts how
        // often the estimate detects divergence.
        if (std::fabs(potentialDiv) > 0.01 * potentialScale)
            ++potentialsAboveBound;
    }
    // More than half of the 2000 points must have had a large enough scale to count.
    EXPECT_GT(points, 1000);
    EXPECT_LT(worstRatio, 0.01) << "(about 0.004 with this step)";
    EXPECT_GT(potentialsAboveBound, points / 2);
}

// Matrix products, rotation order and the two singular-inverse rules.
#include "core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// A quarter turn in radians as a float, close enough to pi/2 for the axis checks below to meet the
// 1e-5 tolerance.
constexpr float HALF_PI = 1.5707964f;

void expectNear(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

void expectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Fills the elements in storage order, so each run of four values is one row of the row-major
// matrix.
Matrix4 rows(std::initializer_list<float> values)
{
    Matrix4 result;
    int i = 0;
    for (float value : values)
        result[i++] = value;
    return result;
}
}

TEST(Matrix, ProductAppliesTheRightFactorFirst)
{
    // Trace of (1,1,1): the right factor moves it to (2,1,1) and scaling gives (4,2,2); the other
    // order scales it to (2,2,2) and then moves it to (3,2,2).
    const Matrix4 moveThenScale = scale({2, 2, 2}) * translation({1, 0, 0});
    const Matrix4 scaleThenMove = translation({1, 0, 0}) * scale({2, 2, 2});
    expectNear(transformPoint(moveThenScale, {1, 1, 1}), {4, 2, 2});
    expectNear(transformPoint(scaleThenMove, {1, 1, 1}), {3, 2, 2});
    // The translation sits in the last column of the row-major storage.
    EXPECT_EQ(translation({5, 6, 7}).translationPart(), Vector3(5, 6, 7));
    // Index 3 is row 0, column 3, and index 11 is row 2, column 3.
    EXPECT_EQ(translation({5, 6, 7})[3], 5.0f);
    EXPECT_EQ(translation({5, 6, 7})[11], 7.0f);
}

TEST(Matrix, RotationMatchesTheThreeAxisMatrices)
{
    const float h = 0.4f, p = -0.7f, b = 1.1f;
    // Each matrix is written row by row: heading turns about y, pitch about x and bank about z.
    const Matrix4 heading = rows({std::cos(h), 0, -std::sin(h), 0, 0, 1, 0, 0, std::sin(h), 0, std::cos(h), 0, 0, 0, 0, 1});
    const Matrix4 pitch = rows({1, 0, 0, 0, 0, std::cos(p), std::sin(p), 0, 0, -std::sin(p), std::cos(p), 0, 0, 0, 0, 1});
    const Matrix4 bank = rows({std::cos(b), std::sin(b), 0, 0, -std::sin(b), std::cos(b), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    expectNear(rotationHPB(h, 0, 0), heading);
    expectNear(rotationHPB(0, p, 0), pitch);
    expectNear(rotationHPB(0, 0, b), bank);
    expectNear(rotationHPB(h, p, b), heading * pitch * bank);
}

TEST(Matrix, RotationTurnsByBankThenPitchThenHeading)
{
    // Bank takes +x to -y, pitch takes -y to +z, heading takes +z to -x. The
    // opposite order would bring +x back to +x.
    expectNear(transformVector(rotationHPB(HALF_PI, HALF_PI, HALF_PI), {1, 0, 0}), {-1, 0, 0});
    expectNear(transformVector(rotationHPB(0, 0, HALF_PI), {1, 0, 0}), {0, -1, 0});
    expectNear(transformVector(rotationHPB(0, HALF_PI, 0), {0, -1, 0}), {0, 0, 1});
    expectNear(transformVector(rotationHPB(HALF_PI, 0, 0), {0, 0, 1}), {-1, 0, 0});
}

TEST(Matrix, Inverse4OfARegularMatrix)
{
    const Matrix4 m = translation({3, -2, 5}) * rotationHPB(0.3f, 0.2f, -0.9f) * scale({2, 0.5f, 4});
    // Both products are checked, because the inverse must work from either side.
    expectNear(m * inverse4(m), Matrix4::identity());
    expectNear(inverse4(m) * m, Matrix4::identity());
    // Its bottom row (0, 0, -1, 0) is projective, so the inverse cannot assume an affine last row.
    const Matrix4 projective = rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1.2f, -0.5f, 0, 0, -1, 0});
    expectNear(projective * inverse4(projective), Matrix4::identity());
}

TEST(Matrix, Inverse4BelowTheThresholdIsZero)
{
    const struct {
        const char* name;
        Matrix4 matrix;
        bool singular;
    } cases[] = {
        {"zero", Matrix4::zero(), true},
        {"rank three", rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1}), true},
        {"determinant 1e-8", scale({0.001f, 0.001f, 0.01f}), true},
        {"determinant 1e-6", scale({0.01f, 0.01f, 0.01f}), false},
    };
    // Determinants: zero, zero (row 1 is twice row 0), 0.001*0.001*0.01 = 1e-8, and 0.01^3 = 1e-6.
    // The cut-off therefore lies between 1e-8 and 1e-6, and the last case inverts to scale 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix4 inverse = inverse4(c.matrix);
        if (c.singular)
            EXPECT_EQ(inverse, Matrix4::zero());
        else
            expectNear(inverse, scale({100, 100, 100}), 1e-2f);
    }
}

TEST(Matrix, Inverse3OfASingularMatrixIsItsAdjugate)
{
    Matrix3 singular;
    for (int i = 0; i < 9; ++i)
        singular[i] = static_cast<float>(i + 1);
    // Rows 1 2 3, 4 5 6, 7 8 9 have determinant zero, yet the result is the unscaled adjugate:
    // element 0 is 5*9 - 6*8 = -3, element 1 is -(2*9 - 3*8) = 6.
    const float adjugate[9] = {-3, 6, -3, 6, -12, 6, -3, 6, -3};
    const Matrix3 result = inverse3(singular);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(result[i], adjugate[i]) << "element " << i;
}

TEST(Matrix, Inverse3OfARegularMatrix)
{
    // Scales of 2, 3 and 4 keep the rotation-scale block regular.
    const Matrix3 m = upperLeft3x3(rotationHPB(0.5f, 0.1f, 0.2f) * scale({2, 3, 4}));
    const Matrix3 product = m * inverse3(m);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], Matrix3::identity()[i], 1e-5f) << "element " << i;
}

TEST(Matrix, TransposeSwapsRowsAndColumns)
{
    const Matrix4 m = translation({1, 2, 3});
    const Matrix4 t = transpose(m);
    // The translation held in elements 3, 7 and 11 moves to the bottom row, elements 12 to 14.
    EXPECT_EQ(t[12], 1.0f);
    EXPECT_EQ(t[13], 2.0f);
    EXPECT_EQ(t[14], 3.0f);
    EXPECT_EQ(transpose(t), m);
    Matrix3 a;
    // a(0, 2) addresses row 0, column 2, which the transpose moves to row 2, column 0.
    a(0, 2) = 7;
    EXPECT_EQ(transpose(a)(2, 0), 7.0f);
}

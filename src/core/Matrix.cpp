// Matrix products, affine builders and the two inverses with their singular rules.
#include "core/Matrix.h"

#include <cmath>

namespace {
// Compared with the absolute determinant; at or below it, neither inverse divides.
constexpr float SINGULAR_DETERMINANT = 0.0000001f;
}

Matrix4 Matrix4::zero()
{
    // The default constructor gives the identity, so every element is overwritten.
    Matrix4 result;
    for (float& value : result.m)
        value = 0.0f;
    return result;
}

// Exact comparison with no tolerance: a NaN element never matches, while 0 and -0 do.
bool Matrix4::operator==(const Matrix4& other) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != other.m[i])
            return false;
    return true;
}

bool Matrix3::operator==(const Matrix3& other) const
{
    for (int i = 0; i < 9; ++i)
        if (m[i] != other.m[i])
            return false;
    return true;
}

Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 result;
    // Row-major: element (row, column) is the dot product of row row of a with column column of b.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result(row, column) = a(row, 0) * b(0, column) + a(row, 1) * b(1, column) + a(row, 2) * b(2, column)
                                  + a(row, 3) * b(3, column);
    return result;
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 result;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            result(row, column) = a(row, 0) * b(0, column) + a(row, 1) * b(1, column) + a(row, 2) * b(2, column);
    return result;
}

Matrix4 translation(const Vector3& offset)
{
    // Starts from the identity, so translation(1, 2, 3) maps the origin to (1, 2, 3) through
    // transformPoint.
    Matrix4 result;
    result[3] = offset.x;
    result[7] = offset.y;
    result[11] = offset.z;
    return result;
}

Matrix4 scale(const Vector3& factors)
{
    // Only the diagonal elements 0, 5 and 10 change; element 15 stays 1.
    Matrix4 result;
    result[0] = factors.x;
    result[5] = factors.y;
    result[10] = factors.z;
    return result;
}

Matrix4 rotationHPB(float heading, float pitch, float bank)
{
    const float ch = std::cos(heading), sh = std::sin(heading);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cb = std::cos(bank), sb = std::sin(bank);
    Matrix4 h, p, b;
    // Each factor starts as the identity. With a heading of π/2, ch is 0 and sh is 1, so h sends
    // (1, 0, 0) to (0, 0, 1) through transformVector.
    h.m[0] = ch, h.m[2] = -sh, h.m[8] = sh, h.m[10] = ch;
    p.m[5] = cp, p.m[6] = sp, p.m[9] = -sp, p.m[10] = cp;
    b.m[0] = cb, b.m[1] = sb, b.m[4] = -sb, b.m[5] = cb;
    return h * p * b;
}

Matrix4 inverse4(const Matrix4& matrix)
{
    // The raw row-major array; the cofactor formulas index it directly.
    const float* a = matrix.m;
    float c[16];
    // Cofactors, already transposed into the adjugate; the expansion holds for
    // either storage order because inverse and transpose commute.
    c[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14]
           + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    c[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14]
           - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    c[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13]
           + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    c[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13]
            - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    c[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14]
           - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    c[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14]
           + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    c[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13]
           - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    c[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13]
            + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    c[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14]
           + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    c[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14]
           - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    c[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13]
            + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    c[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13]
            - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    c[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10]
           - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    c[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10]
           + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    c[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9]
            - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    c[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9]
            + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Expands along the first row: c[0], c[4], c[8] and c[12] hold the cofactors of a[0] to a[3],
    // which sit in the adjugate's first column.
    const float determinant = a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
    // NaN compares false here and falls through to a NaN result, as any
    // arithmetic on it would.
    if (std::fabs(determinant) <= SINGULAR_DETERMINANT)
        return Matrix4::zero();
    // For scale(2, 2, 2), c[0] is 2·2·1 = 4 and the determinant is 2·4 = 8, so result[0] is 4/8 =
    // 0.5.
    const float inverseDeterminant = 1.0f / determinant;
    Matrix4 result;
    for (int i = 0; i < 16; ++i)
        result[i] = c[i] * inverseDeterminant;
    return result;
}

Matrix3 inverse3(const Matrix3& matrix)
{
    const float* a = matrix.m;
    Matrix3 adjugate;
    // Each entry is the cofactor of the transposed position, so this is the adjugate itself.
    adjugate[0] = a[4] * a[8] - a[5] * a[7];
    adjugate[1] = a[2] * a[7] - a[1] * a[8];
    adjugate[2] = a[1] * a[5] - a[2] * a[4];
    adjugate[3] = a[5] * a[6] - a[3] * a[8];
    adjugate[4] = a[0] * a[8] - a[2] * a[6];
    adjugate[5] = a[2] * a[3] - a[0] * a[5];
    adjugate[6] = a[3] * a[7] - a[4] * a[6];
    adjugate[7] = a[1] * a[6] - a[0] * a[7];
    adjugate[8] = a[0] * a[4] - a[1] * a[3];
    // Expands along the first row with the cofactors from the adjugate's first column.
    const float determinant = a[0] * adjugate[0] + a[1] * adjugate[3] + a[2] * adjugate[6];
    // For diag(0, 1, 1) the determinant is 0 and the result is diag(1, 0, 0), which is undivided
    // and not the zero matrix that inverse4 gives.
    if (std::fabs(determinant) <= SINGULAR_DETERMINANT)
        return adjugate;
    const float inverseDeterminant = 1.0f / determinant;
    for (float& value : adjugate.m)
        value *= inverseDeterminant;
    return adjugate;
}

Matrix4 transpose(const Matrix4& matrix)
{
    // Swapping rows and columns also turns row-major storage into column-major.
    Matrix4 result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result(row, column) = matrix(column, row);
    return result;
}

Matrix3 transpose(const Matrix3& matrix)
{
    Matrix3 result;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            result(row, column) = matrix(column, row);
    return result;
}

Matrix3 upperLeft3x3(const Matrix4& matrix)
{
    // Keeps the linear part (rotation and scale) and drops the translation column and the bottom
    // row.
    Matrix3 result;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            result(row, column) = matrix(row, column);
    return result;
}

Vector3 transformPoint(const Matrix4& m, const Vector3& p)
{
    // With w taken as 1, translation(1, 2, 3) maps (1, 1, 1) to (2, 3, 4); the bottom row is never
    // read.
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

Vector3 transformVector(const Matrix4& m, const Vector3& v)
{
    // With w taken as 0 the translation column is skipped, so a pure translation leaves v
    // unchanged.
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

void transform4(const Matrix4& m, const float in[4], float out[4])
{
    // Each row reads all four inputs before its output is stored, but out[0] is written before row
    // 1 reads in, so in and out must be distinct arrays.
    for (int row = 0; row < 4; ++row)
        out[row] = m(row, 0) * in[0] + m(row, 1) * in[1] + m(row, 2) * in[2] + m(row, 3) * in[3];
}

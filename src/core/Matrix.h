// 4x4 and 3x3 float matrices, stored row-major and applied to column vectors
// (a point p becomes M·p; the translation sits in elements 3, 7 and 11). The
// device uploads them with the transpose flag set.
#pragma once

#include "core/Vector3.h"

struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 identity() { return {}; }
    static Matrix4 zero();

    float& operator()(int row, int column) { return m[row * 4 + column]; }
    float operator()(int row, int column) const { return m[row * 4 + column]; }
    float& operator[](int index) { return m[index]; }
    float operator[](int index) const { return m[index]; }
    bool operator==(const Matrix4& other) const;

    Vector3 translationPart() const { return {m[3], m[7], m[11]}; }
};

struct Matrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Matrix3 identity() { return {}; }

    float& operator()(int row, int column) { return m[row * 3 + column]; }
    float operator()(int row, int column) const { return m[row * 3 + column]; }
    float& operator[](int index) { return m[index]; }
    float operator[](int index) const { return m[index]; }
    bool operator==(const Matrix3& other) const;
};

// A·B: B is applied first.
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
Matrix3 multiply(const Matrix3& a, const Matrix3& b);
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) { return multiply(a, b); }
inline Matrix3 operator*(const Matrix3& a, const Matrix3& b) { return multiply(a, b); }

Matrix4 translation(const Vector3& offset);
Matrix4 scale(const Vector3& factors);
// H·P·B: a vector is turned by bank (about Z) first, then pitch (about X),
// then heading (about Y).
Matrix4 rotationHPB(float heading, float pitch, float bank);

// Inverse by cofactors; a matrix whose determinant is 1e-7 or less in
// absolute value gives the zero matrix.
Matrix4 inverse4(const Matrix4& matrix);
// Inverse by the adjugate; below the same threshold the adjugate itself is
// returned, undivided.
Matrix3 inverse3(const Matrix3& matrix);

Matrix4 transpose(const Matrix4& matrix);
Matrix3 transpose(const Matrix3& matrix);
Matrix3 upperLeft3x3(const Matrix4& matrix);

// M·(p, 1) without the perspective divide, and M·(v, 0).
Vector3 transformPoint(const Matrix4& matrix, const Vector3& point);
Vector3 transformVector(const Matrix4& matrix, const Vector3& vector);
// M·(x, y, z, w) as four floats.
void transform4(const Matrix4& matrix, const float in[4], float out[4]);

// A plain three-float vector for positions, angles, scales and colours.
#pragma once

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator+(const Vector3& other) const { return {x + other.x, y + other.y, z + other.z}; }
    constexpr Vector3 operator-(const Vector3& other) const { return {x - other.x, y - other.y, z - other.z}; }
    constexpr Vector3 operator*(float factor) const { return {x * factor, y * factor, z * factor}; }
    // The defaulted comparison checks x, y and z for exact float equality, so 0 and -0 compare
    // equal and a vector holding a NaN never equals anything, itself included.
    constexpr bool operator==(const Vector3& other) const = default;

    // Index 0 gives x and 1 gives y; every other value, negatives included, gives z.
    float& operator[](int index) { return index == 0 ? x : (index == 1 ? y : z); }
    float operator[](int index) const { return index == 0 ? x : (index == 1 ? y : z); }
};

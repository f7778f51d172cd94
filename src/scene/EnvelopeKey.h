// One key of an envelope: a value at a time and the shape of the span that ends here.
#pragma once

struct EnvelopeKey {
    enum Shape {
        TCB = 0,
        HERMITE = 1,
        BEZIER_1D = 2,
        LINEAR = 3,
        STEPPED = 4,
        BEZIER_2D = 5,
        HERMITE_2 = 6,
    };

    EnvelopeKey() = default;
    // A key made in code: a TCB span with zero tangent parameters.
    EnvelopeKey(float keyValue, float keyTime, float keyTension = 0.0f, float keyContinuity = 0.0f,
                float keyBias = 0.0f)
        : value(keyValue), time(keyTime), shape(TCB), tension(keyTension), continuity(keyContinuity),
          bias(keyBias)
    {
    }

    float value = 0.0f;
    float time = 0.0f;
    int shape = STEPPED;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    // Shapes 1, 2, 6: [0] incoming and [1] outgoing tangent. Shape 5: [0], [1]
    // the incoming handle's time and value offsets, [2], [3] the outgoing one's.
    float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Neighbours in the owning envelope's time-ordered list.
    EnvelopeKey* prev = nullptr;
    EnvelopeKey* next = nullptr;
};

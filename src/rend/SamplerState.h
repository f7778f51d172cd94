// The settings of a GL sampler object as small table indices and floats.
#pragma once

struct SamplerState {
    int magFilter = 1; // "linear"
    int minFilter = 1; // "linear"
    int wrapS = 1; // "repeat"
    int wrapT = 1;
    int wrapR = 1;
    int compareMode = 1; // "none"
    int compareFunction = 2; // "lequal"
    float minLod = -1000.0f;
    float maxLod = 1000.0f;
    float lodBias = 0.0f;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

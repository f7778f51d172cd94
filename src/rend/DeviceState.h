// The fixed-function state records the Device caches: blend, depth/stencil
// and rasterizer. Enumerated fields are small indices into the Device's tables.
#pragma once

#include <cstdint>

// Blend equations by index. A fresh record asks for MIN (1), and so does the
// Device's starting cache, so a record that keeps the default never sends an
// equation and GL stays on its own initial FUNC_ADD: every pass of the engine
// relies on that.
enum BlendEquation : int {
    BlendAdd = 0,
    BlendMin = 1,
    BlendMax = 2,
    BlendSubtract = 3,
    BlendReverseSubtract = 4,
    BlendEquationCount = 5
};

enum BlendFactor : int {
    BlendZero = 0,
    BlendOne = 1,
    BlendSrcAlpha = 2,
    BlendOneMinusSrcAlpha = 3,
    BlendDstAlpha = 4,
    BlendOneMinusDstAlpha = 5,
    BlendSrcColor = 6,
    BlendOneMinusSrcColor = 7,
    BlendDstColor = 8,
    BlendOneMinusDstColor = 9,
    BlendFactorCount = 10
};

enum StencilOperation : int {
    StencilZero = 0,
    StencilKeep = 1,
    StencilReplace = 2,
    StencilIncrement = 3,
    StencilDecrement = 4,
    StencilInvert = 5,
    StencilIncrementWrap = 6,
    StencilDecrementWrap = 7,
    StencilOperationCount = 8
};

enum FrontFace : int { FrontClockwise = 0, FrontCounterClockwise = 1, FrontFaceCount = 2 };
enum CullFace : int { CullFront = 0, CullBack = 1, CullFrontAndBack = 2, CullFaceCount = 3 };
enum PolygonOffsetMode : int { OffsetFill = 0, OffsetLine = 1, OffsetPoint = 2, PolygonOffsetModeCount = 3 };

// Primitive indices equal the GL primitive enums.
enum Primitive : int {
    PrimitivePoints = 0,
    PrimitiveLines = 1,
    PrimitiveLineLoop = 2,
    PrimitiveLineStrip = 3,
    PrimitiveTriangles = 4,
    PrimitiveTriangleStrip = 5,
    PrimitiveTriangleFan = 6,
    PrimitiveQuads = 7,
    PrimitiveQuadStrip = 8,
    PrimitivePolygon = 9,
    PrimitiveLinesAdjacency = 10,
    PrimitiveLineStripAdjacency = 11,
    PrimitiveCount = 12
};

struct BlendState {
    bool enabled = false;
    int equation = BlendMin;
    int srcRGB = BlendZero;
    int srcAlpha = BlendZero;
    int dstRGB = BlendZero;
    int dstAlpha = BlendZero;
    // Red, green, blue, alpha.
    bool colorMask[4] = {true, true, true, true};
    // Bit i enables blending on draw buffer i (0-3).
    unsigned bufferMask = 0;

    bool operator==(const BlendState&) const = default;

    // Light added to what the first draw buffer holds (one times source plus
    // one times destination, alpha left as it is); the other buffers take
    // what is drawn unblended.
    static BlendState additive()
    {
        BlendState state;
        state.enabled = true;
        state.srcRGB = BlendOne;
        state.dstRGB = BlendOne;
        state.bufferMask = 1;
        return state;
    }
};

struct DepthStencilState {
    bool depthTest = false;
    bool depthWrite = true;
    // Clamping comes with a depth range, sent only when the clamp turns on.
    bool depthClamp = false;
    float depthNear = 0.0f;
    float depthFar = 1.0f;
    int depthFunction = 1; // less
    bool stencilTest = false;
    int stencilReference = 0;
    // Both the compare mask of the stencil function and the write mask.
    uint32_t stencilMask = 0xFFFFFFFFu;
    int stencilFunction = 0; // always
    int stencilFail = StencilKeep;
    int depthFail = StencilKeep;
    int depthPass = StencilKeep;

    bool operator==(const DepthStencilState&) const = default;
};

struct RasterizerState {
    float pointSize = 1.0f;
    float lineWidth = 1.0f;
    bool cullEnabled = true;
    int frontFace = FrontCounterClockwise;
    int cullFace = CullBack;
    bool scissorTest = false;
    bool clampFragmentColor = true;
    bool clampVertexColor = true;
    bool clampReadColor = true;
    bool polygonOffset = false;
    int polygonOffsetMode = OffsetFill;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;

    bool operator==(const RasterizerState&) const = default;
};

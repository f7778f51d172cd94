// Shape-extrusion paths from envelopes: which envelope feeds what, the up
// vector's sign, the width factor, and envelopes left empty.
#include "effects/EnvelopeShapeFunctor.h"

#include <gtest/gtest.h>

namespace {
// Builds an envelope that runs linearly from at0 at time 0 to at1 at time 1.
Ref<Envelope> line(float at0, float at1)
{
    Ref<Envelope> envelope(new Envelope());
    EnvelopeKey first(at0, 0.0f), second(at1, 1.0f);
    first.shape = second.shape = EnvelopeKey::LINEAR;
    envelope->addKey(first);
    envelope->addKey(second);
    return envelope;
}
}

TEST(EnvelopeShapeFunctor, EachEnvelopeFeedsItsComponent)
{
    // Three envelopes for position, three for up, one for width, then the width factor.
    EnvelopeShapeFunctor functor(line(1, 3), line(2, 6), line(-1, -5), line(0, 2), line(4, 0), line(1, 1),
                                 line(2, 4), 0.1f);
    Vector3 position, up;
    float width = 0.0f;
    functor.evaluate(0.5f, position, up, width);
    EXPECT_EQ(position, Vector3(2, 4, -3));
    // Up comes out negated: the up envelopes give 1, 2 and 1 at time 0.5.
    EXPECT_EQ(up, Vector3(-1, -2, -1));
    // The width envelope gives 3 at time 0.5, and 3 × 0.1 = 0.3.
    EXPECT_FLOAT_EQ(width, 0.3f);

    Vector3 onlyPosition;
    float onlyWidth = 0.0f;
    // The overload without up; at 0.25 the width envelope gives 2.5, scaled to 0.25.
    functor.evaluate(0.25f, onlyPosition, onlyWidth);
    EXPECT_EQ(onlyPosition, Vector3(1.5f, 3.0f, -2.0f));
    EXPECT_FLOAT_EQ(onlyWidth, 0.25f);
}

TEST(EnvelopeShapeFunctor, EmptyEnvelopesReadAsZero)
{
    EnvelopeShapeFunctor functor(line(1, 3), {}, {}, {}, {}, {}, {}, 0.1f);
    Vector3 position, up(9, 9, 9);
    float width = 9.0f;
    // The 9s preset in up and width show that empty envelopes overwrite them with zero.
    functor.evaluate(1.0f, position, up, width);
    EXPECT_EQ(position, Vector3(3, 0, 0));
    EXPECT_EQ(up, Vector3(0, 0, 0));
    EXPECT_EQ(width, 0.0f);
}

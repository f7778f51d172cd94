// The post engines' settings chunks and the SSAO sample kernel, checked
// against layouts and values worked out here.
#include "post/BlurEngine.h"
#include "post/GlowEngine.h"
#include "post/LightStreaksEngine.h"
#include "post/MotionBlurEngine.h"
#include "post/RadialBlurEngine.h"
#include "post/SSAOEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

namespace {

// The generator written out independently: state × 16807 modulo 2^32, the top
// 23 bits of the state as a fraction in [0, 1), doubled, less 1.
std::vector<float> draws(uint32_t state, int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
        // Multiplied in 64 bits and reduced modulo 2^32, the same result as uint32_t wraparound;
        // from state 1 the first state is 16807.
        state = static_cast<uint32_t>((uint64_t(state) * 16807u) % (uint64_t(1) << 32));
        // The top 23 bits over 2^23: state 16807 gives 16807 >> 9 = 32, so 32 / 8388608 * 2 - 1,
        // about -0.9999924.
        values.push_back(static_cast<float>(double(state >> 9) / 8388608.0 * 2.0 - 1.0));
    }
    return values;
}

float floatAt(const std::string& bytes, size_t offset)
{
    uint32_t word = 0;
    // The byte at offset + 3 goes in first and ends highest, so the word is read little-endian
    // whatever the host's byte order.
    for (int i = 3; i >= 0; --i)
        word = (word << 8) | static_cast<unsigned char>(bytes[offset + size_t(i)]);
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

// One engine kind: how to make it, give it settings no default has, and list
// every setting its chunk holds, in chunk order.
struct EngineCase {
    const char* tag;
    // Number of 4-byte floats after the 4-byte tag; 0 for engines whose chunk is the tag alone.
    size_t payloadFloats;
    std::function<Ref<MultiPassEngine>()> make;
    // Sets every field to values no default has, so a read that leaves a field alone shows up.
    std::function<void(MultiPassEngine&)> change;
    std::function<std::vector<float>(MultiPassEngine&)> fields;
};

template <class T>
T& as(MultiPassEngine& engine)
{
    // Unchecked cast; each case casts only the engine its own make built.
    return static_cast<T&>(engine);
}

void fill(float* values, int count, float start)
{
    // Steps of 0.25 from these starts are exact in float, so written and read values can be
    // compared with EXPECT_EQ.
    for (int i = 0; i < count; ++i)
        values[i] = start + 0.25f * float(i);
}

std::vector<EngineCase> engineCases()
{
    return {
        {"SSAO", 8, [] { return Ref<MultiPassEngine>(new SSAOEngine()); },
         [](MultiPassEngine& e) {
             SSAOEngine& s = as<SSAOEngine>(e);
             float values[8];
             fill(values, 8, 3.0f);
             s.near = values[0], s.far = values[1], s.radius = values[2], s.attBias = values[3];
             s.attScale = values[4], s.attPower = values[5], s.giScale = values[6], s.depthScale = values[7];
         },
         [](MultiPassEngine& e) {
             SSAOEngine& s = as<SSAOEngine>(e);
             return std::vector<float>{s.near, s.far, s.radius, s.attBias, s.attScale, s.attPower, s.giScale, s.depthScale};
         }},
        {"GLOW", 4, [] { return Ref<MultiPassEngine>(new GlowEngine(Ref<Program>())); },
         [](MultiPassEngine& e) { fill(as<GlowEngine>(e).color, 4, 7.0f); },
         [](MultiPassEngine& e) {
             const float* c = as<GlowEngine>(e).color;
             return std::vector<float>(c, c + 4);
         }},
        {"RADB", 8, [] { return Ref<MultiPassEngine>(new RadialBlurEngine(Ref<Program>())); },
         [](MultiPassEngine& e) {
             RadialBlurEngine& r = as<RadialBlurEngine>(e);
             fill(r.color, 4, 1.5f);
             fill(r.origin, 2, -2.0f);
             fill(r.params, 2, 9.0f);
         },
         [](MultiPassEngine& e) {
             RadialBlurEngine& r = as<RadialBlurEngine>(e);
             return std::vector<float>{r.color[0], r.color[1], r.color[2],  r.color[3],
                                       r.origin[0], r.origin[1], r.params[0], r.params[1]};
         }},
        {"LSTK", 16, [] { return Ref<MultiPassEngine>(new LightStreaksEngine(Ref<Program>())); },
         [](MultiPassEngine& e) {
             LightStreaksEngine& l = as<LightStreaksEngine>(e);
             fill(l.color, 4, 0.1f);
             fill(l.direction1, 2, 4.0f);
             fill(l.direction2, 2, -4.0f);
             fill(l.weights1, 4, 0.3f);
             fill(l.weights2, 4, 0.7f);
         },
         [](MultiPassEngine& e) {
             LightStreaksEngine& l = as<LightStreaksEngine>(e);
             std::vector<float> v(l.color, l.color + 4);
             v.insert(v.end(), l.direction1, l.direction1 + 2);
             v.insert(v.end(), l.direction2, l.direction2 + 2);
             v.insert(v.end(), l.weights1, l.weights1 + 4);
             v.insert(v.end(), l.weights2, l.weights2 + 4);
             return v;
         }},
        {"BLUR", 0, [] { return Ref<MultiPassEngine>(new BlurEngine(Ref<Program>())); }, [](MultiPassEngine&) {},
         [](MultiPassEngine&) { return std::vector<float>(); }},
        {"MOTB", 0, [] { return Ref<MultiPassEngine>(new MotionBlurEngine(Ref<Program>())); }, [](MultiPassEngine&) {},
         [](MultiPassEngine&) { return std::vector<float>(); }},
    };
}

std::string written(MultiPassEngine& engine)
{
    std::ostringstream stream;
    // An EXPECT inside a helper records a failure without stopping it; the bytes are returned
    // either way.
    EXPECT_TRUE(engine.write(stream));
    return stream.str();
}

} // namespace

TEST(PostSettings, EngineChunksAreTheTagThenTheirFieldsLittleEndian)
{
    for (const EngineCase& c : engineCases()) {
        SCOPED_TRACE(c.tag);
        Ref<MultiPassEngine> engine = c.make();
        c.change(*engine);
        const std::string bytes = written(*engine);
        // The tag plus its payload, with nothing more.
        ASSERT_EQ(bytes.size(), 4 + 4 * c.payloadFloats);
        EXPECT_EQ(bytes.substr(0, 4), c.tag);
        const std::vector<float> fields = c.fields(*engine);
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(floatAt(bytes, 4 + 4 * i), fields[i]) << "field " << i;

        Ref<MultiPassEngine> copy = c.make();
        // Trailing bytes that belong to no chunk; read must stop before them.
        std::istringstream stream(bytes + "next");
        ASSERT_TRUE(copy->read(stream));
        EXPECT_EQ(c.fields(*copy), fields);
        // Exactly its own bytes are consumed.
        EXPECT_EQ(stream.tellg(), std::streampos(bytes.size()));
    }
}

TEST(PostSettings, AWrongTagOrAShortChunkChangesNothing)
{
    for (const EngineCase& c : engineCases()) {
        SCOPED_TRACE(c.tag);
        Ref<MultiPassEngine> source = c.make();
        c.change(*source);
        std::string bytes = written(*source);

        std::string wrongTag = bytes;
        wrongTag[3] = 'X';
        std::string wrongCase = bytes;
        // Tags are compared case by case, so a lowercased first letter is refused.
        wrongCase[0] = char(std::tolower(wrongCase[0]));
        std::vector<std::string> refused = {wrongTag, wrongCase, bytes.substr(0, 3)};
        // A chunk one byte short exists only when there is a payload.
        if (c.payloadFloats)
            refused.push_back(bytes.substr(0, bytes.size() - 1));
        for (const std::string& input : refused) {
            Ref<MultiPassEngine> target = c.make();
            const std::vector<float> before = c.fields(*target);
            std::istringstream stream(input);
            EXPECT_FALSE(target->read(stream));
            // A refused read leaves every field as constructed, with none partly assigned.
            EXPECT_EQ(c.fields(*target), before);
        }
    }
}

TEST(PostSettings, TheKernelFollowsTheOutputSizeAndFallsTowardsTheCorners)
{
    float kernel[SSAOEngine::KERNEL_SIZE * 3];
    SSAOEngine::generateKernel(1024, 768, kernel);
    const std::vector<float> values = draws(1, 2 * SSAOEngine::KERNEL_SIZE);
    for (int i = 0; i < SSAOEngine::KERNEL_SIZE; ++i) {
        // Draws 2i and 2i + 1, scaled to offsets in [-16, 16) pixels.
        const double u = 16.0 * values[size_t(2 * i)], v = 16.0 * values[size_t(2 * i + 1)];
        // Offsets are divided by the output's width and height, so the kernel covers the same
        // pixels at any output size.
        EXPECT_FLOAT_EQ(kernel[3 * i], float(u / 1024.0));
        EXPECT_FLOAT_EQ(kernel[3 * i + 1], float(v / 768.0));
        // z falls from 1 at the centre to 0 at distance sqrt(512) = 16 sqrt(2), the corner of the
        // 16-pixel square.
        EXPECT_NEAR(kernel[3 * i + 2], 1.0 - std::sqrt(u * u + v * v) / std::sqrt(512.0), 1e-6);
        EXPECT_GE(kernel[3 * i], -16.0f / 1024.0f);
        EXPECT_LT(kernel[3 * i], 16.0f / 1024.0f);
        EXPECT_GT(kernel[3 * i + 2], 0.0f);
        EXPECT_LE(kernel[3 * i + 2], 1.0f);
    }
    // The first sample takes the first two draws of the sequence.
    EXPECT_FLOAT_EQ(kernel[0], 16.0f * draws(1, 1)[0] / 1024.0f);
}

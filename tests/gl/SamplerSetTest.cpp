// Sampler sets built from a program's sampler names.
#include "rend/SamplerSetBuilder.h"
#include "rend/Texture2D.h"

#include "GLTestContext.h"
#include "ProgramLinking.h"
#include "TestLog.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The fragment shader reads both sampler2D uniforms, colour and depth, so each one is used and can
// be looked up by name. The third argument, "post/blit", is the prefix that the builder puts on
// its warnings in the second test.
Ref<Program> samplerProgram()
{
    return linkedProgram("#version 420 core\nin vec4 POSITION;\n"
                         "void main() { gl_Position = POSITION; }\n",
                         "#version 420 core\n"
                         "uniform sampler2D colour; uniform sampler2D depth;\n"
                         "out vec4 c;\n"
                         "void main() { c = texture(colour, vec2(0.5))\n"
                         "  + texture(depth, vec2(0.5)); }\n",
                         "post/blit");
}

// Each call makes its own 2x2 RGBA texture, so two results are different references and the tests
// can tell which texture reached which entry.
Ref<Texture> texture()
{
    Ref<Texture2D> result(new Texture2D);
    result->create(2, 2, FormatRGBA8888);
    return Ref<Texture>(result);
}

} // namespace

TEST(SamplerSet, TexturesGoToTheUnitsOfTheirSamplerNames)
{
    GLTestContext ctx;
    ASSERT_TRUE(ctx.ready());
    TestLog log;
    Ref<Program> p = samplerProgram();
    Ref<Texture> colour = texture(), depth = texture();
    SamplerSetBuilder builder;
    builder.begin(p);
    builder.addTexture("depth", depth);
    builder.addTexture("colour", colour);
    // Entries keep the order of the addTexture calls, not the program's order. Depth was added
    // first, so it is entry 0.
    const auto& entries = builder.samplerSet()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].texture, depth);
    EXPECT_EQ(entries[0].unit, p->samplers().at("depth").unit);
    EXPECT_EQ(entries[1].texture, colour);
    EXPECT_EQ(entries[1].unit, p->samplers().at("colour").unit);
    EXPECT_EQ(log.text(), "");
}

TEST(SamplerSet, MissingNamesAndTextures)
{
    GLTestContext ctx;
    ASSERT_TRUE(ctx.ready());
    TestLog log;
    Ref<Program> p = samplerProgram();
    Ref<Texture> colour = texture();
    const std::map<std::string, Ref<Texture>> registry = {{"scene colour", colour}};
    auto find = [&registry](const std::string& name) {
        auto found = registry.find(name);
        return found == registry.end() ? Ref<Texture>() : found->second;
    };

    SamplerSetBuilder builder;
    // No program yet: nothing happens.
    builder.addTexture("colour", colour);
    builder.begin(p);
    // "glow" is not a sampler of the program, so nothing is added and one warning is logged.
    builder.addTexture("glow", colour);
    // A null texture for a real sampler is dropped with no log line: only two lines are expected
    // below.
    builder.addTexture("colour", Ref<Texture>());
    // By texture name: an unknown texture is silent, even for a wrong sampler.
    builder.addTexture("colour", "no such texture", find);
    builder.addTexture("glow", "no such texture", find);
    // Sampler names are case-sensitive. The texture is found, but "Colour" matches no sampler, so
    // it is logged like "glow".
    builder.addTexture("Colour", "scene colour", find);
    // This is the one call that adds an entry.
    builder.addTexture("colour", "scene colour", find);

    const auto& entries = builder.samplerSet()->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].texture, colour);
    EXPECT_EQ(entries[0].unit, p->samplers().at("colour").unit);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"\tpost/blit: missing texture sampler glow",
                                                     "\tpost/blit: missing texture sampler Colour"}));
}

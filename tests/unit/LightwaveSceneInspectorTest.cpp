// The lwsinspect tool on scene files and ENVL streams written by the test.
#include "scene/Envelope.h"

#include "TestLog.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
using ToolRun = CommandRun;

ToolRun inspect(const std::string& arguments)
{
    // Standard error is sent to /dev/null by the shell, so the expected text has to come from what
    // the tool writes elsewhere, and the status is the tool's exit status.
    const std::string command = std::string(NOCTURNE_BINARY_DIR) + "/tools/lwsinspect " + arguments + " 2>/dev/null";
    return runCommand(command);
}

// One light carrying a two-key envelope on channel 1, and a null object whose name contains a
// double quote, parented to the light by its id. The JSON test below checks that quote comes out
// escaped.
const char* const SCENE = "LWSC\n5\n"
                          "AddLight 20000000\nLightName Moon\nLightColor 1 0.5 0.1\nLightIntensity 0.3\nLightType 2\n"
                          "LightConeAngle 30\nChannel 1\n{ Envelope\n  2\n  Key 0 0 3 0 0 0 0 0 0 0\n"
                          "  Key 6 0.75 3 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                          "AddNullObject 10000000 Weird\"Name\nParentItem 20000000\n";
}

TEST(LightwaveSceneInspector, TextAndJsonOfAScene)
{
    TempDir dir;
    writeFile(dir / "a.lws", SCENE);
    const std::string file = (dir / "a.lws").string();

    const ToolRun text = inspect("-t 1 " + file);
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("item 0: light 20000000 \"Moon\""), std::string::npos) << text.output;
    // Shortest round-trip floats: the 30 degree cone and 0.1 print exactly so.
    EXPECT_NE(text.output.find("colour 1 0.5 0.1, intensity 0.3"), std::string::npos) << text.output;
    // 30 degrees in radians is about 0.5235988, which is how the cone is expected to print.
    EXPECT_NE(text.output.find("cone 0.5235988"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("animated: position"), std::string::npos) << text.output;
    // The key at 0.75 s is at 2 beats; at beat 1 the line is half way.
    EXPECT_NE(text.output.find("at 1: 3\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("parent 20000000 (item 0)"), std::string::npos) << text.output;

    // Asks for JSON at time 1 with rate 60, so the checks below look for the escaped name, the
    // rate and the parent written as an item index.
    const ToolRun json = inspect("--json --time 1 --rate 60 " + file);
    ASSERT_EQ(json.status, 0) << json.output;
    EXPECT_NE(json.output.find("\"name\": \"Weird\\\"Name\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"timeRate\": 60"), std::string::npos) << json.output;
    // At rate 60 the second key stays at 0.75: time 1 is past it.
    EXPECT_NE(json.output.find("{\"time\": 1, \"value\": 6}"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"parent\": 0"), std::string::npos) << json.output;
}

TEST(LightwaveSceneInspector, EnvelopeStream)
{
    TempDir dir;
    Ref<Envelope> envelope(new Envelope());
    envelope->addKey(EnvelopeKey(1, 0));
    envelope->addKey(EnvelopeKey(3, 2));
    envelope->tag = 7;
    {
        // The inner scope closes the stream, so every byte is on disk before the tool reads the
        // file. Two copies of the same envelope are followed by 3 stray bytes, which is where the
        // expected "2 envelopes" and "3 bytes ... not read" come from.
        std::ofstream out(dir / "e.envl", std::ios::binary);
        envelope->write(out);
        envelope->write(out);
        out.write("ENV", 3);
    }
    const ToolRun text = inspect("--envl -t 1 " + (dir / "e.envl").string());
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("2 envelopes, 3 bytes after the last one not read"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("keys 2, pre 1, post 1, tag 7"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("at 1: 2\n"), std::string::npos) << text.output;

    const ToolRun json = inspect("--json --envl " + (dir / "e.envl").string());
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.output.find("\"unreadBytes\": 3"), std::string::npos) << json.output;
    // The second key, added as EnvelopeKey(3, 2), appears with value 3 and time 2.
    EXPECT_NE(json.output.find("{\"value\": 3, \"time\": 2, \"shape\": 0"), std::string::npos) << json.output;
}

TEST(LightwaveSceneInspector, ExitStatus)
{
    TempDir dir;
    // bad.lws has the right magic line but version 6, a header the tool is expected to reject with
    // status 1.
    writeFile(dir / "bad.lws", "LWSC\n6\n");
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"--help", 0},
        {"", 2},
        {"--time", 2},
        {"--time x " + (dir / "bad.lws").string(), 2},
        {"--bogus " + (dir / "bad.lws").string(), 2},
        {(dir / "bad.lws").string(), 1},
        {(dir / "missing.lws").string(), 1},
        {"--envl " + (dir / "bad.lws").string(), 1},
    };
    // The expected statuses fall into three groups. Status 0 is for --help; status 2 is for
    // missing, malformed or unknown arguments; status 1 is for a file that is missing or cannot be
    // read as the requested format.
    for (const auto& c : cases)
        EXPECT_EQ(inspect(c.arguments).status, c.status) << c.arguments;
    EXPECT_NE(inspect("--help").output.find("usage: lwsinspect"), std::string::npos);
}

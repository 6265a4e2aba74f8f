// The .scr's command line as the system and users write it.
#include <gtest/gtest.h>

#include "host/win/Arguments.h"

namespace {

using scr::Arguments;
using scr::Mode;

// Parses switches that must be accepted. A refusal is recorded as a test failure along with the
// parser's own message, but the helper still returns, so the caller's checks run on whatever was
// parsed.
Arguments Parse(std::vector<std::string> args)
{
    Arguments parsed;
    std::string error;
    EXPECT_TRUE(scr::ParseArguments(args, &parsed, &error)) << error;
    return parsed;
}

// The counterpart of Parse for switches that must be refused: it hands back the message for the
// caller to search. If the parser accepts them, the failure is recorded here and the search runs
// on whatever the message then holds.
std::string Refusal(std::vector<std::string> args)
{
    Arguments parsed;
    std::string error;
    EXPECT_FALSE(scr::ParseArguments(args, &parsed, &error));
    return error;
}

TEST(WinArgumentsTest, ModesInEverySpelling)
{
    // A window of 0 means that none was given. The number may follow as its own argument or after
    // a colon, in decimal or hex: 0x4d2 is 4*256 + 13*16 + 2 = 1234, so three of the preview rows
    // must agree.
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        uint64_t window;
    } cases[] = {
        {{}, Mode::Config, 0},
        {{"/s"}, Mode::Saver, 0},
        {{"/S"}, Mode::Saver, 0},
        {{"-s"}, Mode::Saver, 0},
        {{"--s"}, Mode::Saver, 0},
        {{"/p", "1234"}, Mode::Preview, 1234},
        {{"/P:1234"}, Mode::Preview, 1234},
        {{"-p", "0x4d2"}, Mode::Preview, 1234},
        {{"/l", "99"}, Mode::Preview, 99},
        {{"/c"}, Mode::Config, 0},
        {{"/c:5678"}, Mode::Config, 5678},
        {{"/C", "5678"}, Mode::Config, 5678},
        {{"/?"}, Mode::Help, 0},
        {{"--help"}, Mode::Help, 0},
        {{"/Version"}, Mode::Version, 0},
    };
    for (const Case& c : cases) {
        Arguments parsed = Parse(c.args);
        EXPECT_EQ(parsed.mode, c.mode) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.window, c.window) << testing::PrintToString(c.args);
    }
}

TEST(WinArgumentsTest, TestSwitchesTakeValuesAttachedOrNext)
{
    // Mixes both ways of giving a value, both prefixes and upper case in one command line, so a
    // switch that took too many or too few arguments would upset the ones after it.
    Arguments parsed = Parse({"/s", "/seed", "1766400000", "/FRAMES:120", "/hold",
                              "-trace:C:\\runs\\q.jsonl", "/FrameTimes", "t.txt"});
    EXPECT_EQ(parsed.mode, Mode::Saver);
    EXPECT_TRUE(parsed.seedGiven);
    EXPECT_EQ(parsed.seed, 1766400000);
    EXPECT_EQ(parsed.frames, 120);
    EXPECT_TRUE(parsed.hold);
    // Only the first ':' ends the name: a drive letter stays in the path.
    EXPECT_EQ(parsed.trace, "C:\\runs\\q.jsonl");
    EXPECT_EQ(parsed.frameTimes, "t.txt");

    // Parse starts from a fresh Arguments, so the seed given above must not show here. A frame
    // count of 0 is accepted, unlike a preview window of 0.
    parsed = Parse({"/p", "77", "/frames", "0"});
    EXPECT_EQ(parsed.frames, 0);
    EXPECT_FALSE(parsed.seedGiven);
    EXPECT_EQ(parsed.frames, 0);
}

TEST(WinArgumentsTest, RefusalsNameTheArgument)
{
    // The second field is only a fragment the message must contain. With no mode switch the mode
    // is the settings, which is why a lone /trace is refused like /c with /seed. An empty value
    // after the colon counts as missing, and 2147483648 is one more than a signed 32-bit integer
    // holds.
    struct Case {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"s"}, "'s'"},
        {{"/x"}, "'/x'"},
        {{"/s:1"}, "'/s:1'"},
        {{"/p"}, "'/p' needs"},
        {{"/p", "0"}, "'0'"},
        {{"/p", "12ab"}, "'12ab'"},
        {{"/c:zz"}, "'zz'"},
        {{"/s", "/p", "5"}, "'/p'"},
        {{"/seed"}, "'/seed' needs"},
        {{"/s", "/seed", "-1"}, "'-1'"},
        {{"/s", "/seed", "4102444801"}, "'4102444801'"},
        {{"/s", "/frames", "1e3"}, "'1e3'"},
        {{"/s", "/frames", "2147483648"}, "'2147483648'"},
        {{"/s", "/trace"}, "'/trace' needs"},
        {{"/s", "/trace:"}, "'/trace:' needs"},
        {{"/s", "/hold"}, "/hold needs /frames"},
        {{"/c", "/seed", "5"}, "not the settings"},
        {{"/trace", "t.jsonl"}, "not the settings"},
        {{"/s", "/frametimes"}, "'/frametimes' needs"},
        {{"/c", "/frametimes:t.txt"}, "not the settings"},
    };
    for (const Case& c : cases) {
        const std::string error = Refusal(c.args);
        EXPECT_NE(error.find(c.named), std::string::npos)
            << testing::PrintToString(c.args) << " gave: " << error;
    }
}

TEST(WinArgumentsTest, OutputsNamingDevicesOrOneFileAreRefused)
{
    // A device is recognised in any case, behind a folder or drive, with trailing spaces, and with
    // extensions: con.txt.bak still counts as con.
    const std::vector<std::string> devices = {
        "NUL", "nul", "CON", "prn", "Aux", "COM1", "com9", "LPT1", "lpt9", "NUL.jsonl",
        "con.txt.bak", "C:\\runs\\NUL", "C:/runs/Nul.jsonl", "C:nul", "NUL ", "nul .txt", "CONOUT$"};
    for (const std::string& device : devices) {
        for (const char* option : {"/trace", "/frametimes"}) {
            const std::string error = Refusal({"/s", option, device});
            EXPECT_NE(error.find(std::string("bad ") + option + " '" + device + "'"), std::string::npos)
                << option << " " << device << " gave: " << error;
            // The message must also give the reason, so a refusal on other grounds does not pass.
            EXPECT_NE(error.find("device"), std::string::npos) << error;
        }
    }
    // Names that only begin or end like a device are files.
    for (const char* file : {"nully.jsonl", "console", "COM10", "LPT0", "com", "C:\\nul\\t.jsonl",
                             "my.nul", "auxiliary.txt"})
        EXPECT_EQ(Parse({"/s", "/trace", file}).trace, file);

    // The second pair differs only in case and slash direction, so comparing the raw strings would
    // miss it. The message quotes the trace's spelling.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"t.jsonl", "t.jsonl"}, {"C:\\Runs\\T.jsonl", "c:/runs/t.JSONL"}};
    for (const auto& [trace, times] : same) {
        const std::string error = Refusal({"/s", "/trace", trace, "/frametimes", times});
        EXPECT_NE(error.find("name the same file '" + trace + "'"), std::string::npos) << error;
    }
    // Two different files are accepted, which shows that the refusals above come from the clash
    // and not from using both switches.
    Arguments parsed = Parse({"/s", "/trace", "t.jsonl", "/frametimes", "t.txt"});
    EXPECT_EQ(parsed.frameTimes, "t.txt");
}

}  // namespace

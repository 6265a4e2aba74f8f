// The options every stock hack takes, --version, and the hack's own help.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/linux/Options.h"

namespace {

const std::string kBin = std::string(QUORVELS_BUILD_DIR) + "/bin/";

bool Parse(std::vector<const char*> args, host::Options* options, std::string* error)
{
    // ParseOptions takes argc and argv, so the program name has to fill slot 0 ahead of the
    // options. The list is a copy, so a case's own args stay as written. No null pointer follows
    // the last entry; only the count marks the end.
    args.insert(args.begin(), "quorvels");
    return host::ParseOptions(int(args.size()), const_cast<char**>(args.data()), options, error);
}

// Standard output of a command, and its exit status.
std::string Output(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // pclose returns a wait status, not an exit code. A normal exit is unpacked to its code, and
    // an end by a signal becomes -1, which no exit code can equal.
    int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

struct StockCase {
    const char* name;
    std::vector<const char*> args;
    int32_t width, height;  // 0: untouched
    double rate;
    bool noted;             // taken, but not honoured: a note, never a refusal
};

class StockOptions : public testing::TestWithParam<StockCase> {};

TEST_P(StockOptions, AreTakenNeverRefused)
{
    const StockCase& c = GetParam();
    host::Options options;
    std::string error;
    ASSERT_TRUE(Parse(c.args, &options, &error)) << error;
    EXPECT_EQ(options.width, c.width);
    EXPECT_EQ(options.height, c.height);
    EXPECT_DOUBLE_EQ(options.rate, c.rate);
    // An unreadable or oversized value still parses: it leaves its field at 0 and adds exactly one
    // note. A value that is merely overridden or capped adds none.
    EXPECT_EQ(options.notes.size(), c.noted ? 1u : 0u);
}

// A delay is in microseconds and ends up as a rate: 20000 gives 1000000 / 20000 = 50, while 10
// would give 100000 and is held to 1000. Delay 0 puts the rate back to 0 even after -rate 30. The
// two literals in GeometryWithEquals join into --geometry==320x200, so the value itself starts
// with an equals sign. In GeometryPositionOnly the value starts with a dash and must still be read
// as a value.
INSTANTIATE_TEST_SUITE_P(Hack, StockOptions, testing::Values(
    StockCase{"GeometrySetsTheSize", {"-geometry", "640x480+10+20"}, 640, 480, 0, false},
    StockCase{"GeometryWithEquals", {"--geometry=" "=320x200"}, 320, 200, 0, false},
    StockCase{"GeometryIgnoredOnTheRoot", {"-geometry", "640x480", "-root"}, 0, 0, 0, false},
    StockCase{"GeometryIgnoredOnAWindowId", {"-window-id", "0x200", "-geometry", "640x480"}, 0, 0, 0, false},
    StockCase{"SizeWinsOverGeometry", {"-geometry", "640x480", "--size", "100x50"}, 100, 50, 0, false},
    StockCase{"GeometryPositionOnly", {"-geometry", "-0+0"}, 0, 0, 0, false},
    StockCase{"GeometryUnreadable", {"-geometry", "huge"}, 0, 0, 0, true},
    StockCase{"GeometryTooLarge", {"-geometry", "99999x10"}, 0, 0, 0, true},
    StockCase{"DelayIsThePace", {"-delay", "20000"}, 0, 0, 50, false},
    StockCase{"DelayZeroIsTheDisplays", {"-rate", "30", "-delay", "0"}, 0, 0, 0, false},
    StockCase{"DelayTinyIsCapped", {"-delay", "10"}, 0, 0, 1000, false},
    StockCase{"DelayUnreadable", {"-delay", "soon"}, 0, 0, 0, true},
    StockCase{"DelayNegative", {"-delay", "-5"}, 0, 0, 0, true}),
    [](const testing::TestParamInfo<StockCase>& info) { return std::string(info.param.name); });

TEST(StockOptions, DisplayGoesWithRoot)
{
    host::Options options;
    std::string error;
    ASSERT_TRUE(Parse({"-display", ":0", "-root"}, &options, &error)) << error;
    EXPECT_EQ(options.display, ":0");
    EXPECT_EQ(options.mode, host::Mode::Root);

    host::Options missing;
    // Here -display comes last, so nothing is left to be its value. The message spells the option
    // with two dashes although it was given with one.
    EXPECT_FALSE(Parse({"-root", "-display"}, &missing, &error));
    EXPECT_EQ(error, "option --display needs a value");
}

TEST(Programs, PrintTheProjectVersion)
{
    for (const char* program : {"saverhost", "quorvels", "rsrc"}) {
        int status;
        std::string out = Output(kBin + program + " --version", &status);
        EXPECT_EQ(status, 0) << program;
        // The literals are joined by the preprocessor's rules, so QUORVELS_VERSION must itself be
        // a string literal. The whole output is compared, so one extra line on standard output
        // fails the test.
        EXPECT_EQ(out, std::string(program) + " (Quorvels) " QUORVELS_VERSION "\n");
    }
}

// Under the hack's name the help offers only what a screen-saver user can
// give; the host's help keeps everything.
TEST(Programs, HelpFollowsTheProgramName)
{
    int status;
    std::string hack = Output(kBin + "quorvels --help", &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"-root", "-window-id", "-display", "-geometry", "-delay", "-rate", "-fps",
                               "-version"})
        EXPECT_NE(hack.find(option), std::string::npos) << option;
    // A search for one dash also finds the two-dash spelling, so absence here rules out both.
    for (const char* option : {"-headless", "-info", "-trace", "-png", "-config", "-frames", "-size"})
        EXPECT_EQ(hack.find(option), std::string::npos) << option;

    std::string host = Output(kBin + "saverhost --help", &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--headless", "--info", "--trace", "--display", "--version"})
        EXPECT_NE(host.find(option), std::string::npos) << option;
}

}  // namespace

// --seed: the clock the saver seeds from is fixed, so a run repeats exactly,
// and the trace says what the clock showed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/display/XSupport.h"

namespace {

using xtest::Child;

// A file that can't be opened reads as an empty string, not as an error, so callers check for
// content before they compare.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Seed : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/quorvels-seed-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fFolder = folder;
    }
    void TearDown() override { std::filesystem::remove_all(fFolder); }

    // Runs the host to the end; its trace (and PNG, headless) under name.
    void Run(const std::string& name, std::vector<std::string> arguments,
             const xtest::Environment& environment = {{"DISPLAY", std::nullopt}})
    {
        // The host's path goes in front, which makes arguments[1] the caller's first option. The
        // test for --headless below relies on the caller putting it there.
        arguments.insert(arguments.begin(), xtest::HostPath());
        arguments.insert(arguments.end(), {"--trace", Path(name, "jsonl")});
        if (arguments[1] == "--headless")
            arguments.insert(arguments.end(), {"--png", Path(name, "png")});
        Child host;
        std::string error;
        // A failed ASSERT leaves just Run, not the test that called it; the test goes on to its
        // own checks.
        ASSERT_TRUE(host.Start(arguments, environment, &error)) << error;
        ASSERT_TRUE(host.Wait());
        EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    }

    std::string Path(const std::string& name, const char* extension)
    {
        return fFolder + "/" + name + "." + extension;
    }
    std::string Read(const std::string& name, const char* extension)
    {
        return ReadFile(Path(name, extension));
    }

    std::string fFolder;
};

TEST_F(Seed, HeadlessRunsRepeatByteForByte)
{
    const std::vector<std::string> run = {"--headless", "--size", "320x240", "--frames", "120"};
    // The common options are put before the extra ones, which keeps --headless first, as Run
    // expects.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), run.begin(), run.end());
        return more;
    };
    Run("a", with({"--seed", "1234"}));
    Run("b", with({"--seed", "1234"}));
    Run("other", with({"--seed", "1235"}));
    Run("clock", run);

    // Two missing pictures would compare equal, so one must be shown to have content first.
    EXPECT_FALSE(Read("a", "png").empty());
    EXPECT_EQ(Read("a", "png"), Read("b", "png"));
    EXPECT_EQ(Read("a", "jsonl"), Read("b", "jsonl"));
    // A neighbouring seed has to change the picture, or the equality above would say nothing about
    // the seed.
    EXPECT_NE(Read("a", "png"), Read("other", "png"));
    const std::string trace = Read("a", "jsonl");
    // Only the first line is compared; without a line break, find gives npos and substr takes the
    // whole text.
    EXPECT_EQ(trace.substr(0, trace.find('\n')),
              R"({"op":"StartSaver","preview":false,"clock":1234})");
    // The real clock is not written down.
    const std::string real = Read("clock", "jsonl");
    EXPECT_EQ(real.substr(0, real.find('\n')), R"({"op":"StartSaver","preview":false})");
}

}  // namespace

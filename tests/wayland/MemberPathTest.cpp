// The files of a run with a saver on every output: each is named after its
// output, and a name the compositor chose never leads anywhere else.
#include <gtest/gtest.h>

#include <string>

#include "host/linux/OutputSet.h"

namespace {

TEST(MemberPath, TheOutputsNameGoesBeforeTheExtension)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"trace.jsonl", "trace.HEADLESS-1.jsonl"},
        {"runs/trace.jsonl", "runs/trace.HEADLESS-1.jsonl"},
        {"a.b.jsonl", "a.b.HEADLESS-1.jsonl"},
        {"trace", "trace.HEADLESS-1"},
        {"runs.d/trace", "runs.d/trace.HEADLESS-1"},
        {".trace", ".trace.HEADLESS-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::MemberPath(c.path, "HEADLESS-1"), c.expected) << c.path;
}

TEST(FileSafeName, KeepsPlainNamesAndDefusesTheRest)
{
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"HEADLESS-1", "HEADLESS-1"},
        {"DP_2", "DP_2"},
        {"../../etc/passwd", "______etc_passwd"},
        {"a/b\x1b[2J", "a_b__2J"},
        {"", "output-3"},
        {std::string(100, 'x'), std::string(64, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::FileSafeName(c.name, "output-3"), c.expected) << c.name;
}

}  // namespace

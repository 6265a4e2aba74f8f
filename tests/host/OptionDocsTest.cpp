// Every option the two usages list (both made from the one table of
// options) is described in the README and in the program's man page; every
// parameter the page reads and every switch the .scr takes, in the README
// (and the .scr's in its own usage).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/linux/Options.h"
#include "host/win/Arguments.h"

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(std::string(QUORVELS_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options of a usage text: the first word of each line that starts
// with two spaces and a dash.
std::vector<std::string> Listed(const std::string& usage)
{
    std::vector<std::string> names;
    std::regex option("^  +-+([a-z0-9][a-z0-9-]*)");
    std::istringstream lines(usage);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, option))
            names.push_back(match[1]);
    }
    return names;
}

// name as a roff page writes it after dashes: every - as \-.
std::string Roff(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

bool Mentions(const std::string& text, const std::string& written)
{
    for (size_t at = text.find(written); at != std::string::npos;
         at = text.find(written, at + 1)) {
        const size_t end = at + written.size();
        const char next = end < text.size() ? text[end] : ' ';
        if (!(std::isalnum(static_cast<unsigned char>(next)) || next == '-' || next == '\\'))
            return true;
    }
    return false;
}

TEST(OptionDocs, TheReadmeAndTheManPagesDescribeEveryOption)
{
    const std::string readme = Read("README.md");
    const std::string hostPage = Read("man/saverhost.1");
    const std::string hackPage = Read("man/quorvels.6x");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(hostPage.empty());
    ASSERT_FALSE(hackPage.empty());

    const std::vector<std::string> host = Listed(host::Usage("saverhost"));
    const std::vector<std::string> hack = Listed(host::Usage("quorvels"));
    ASSERT_GT(host.size(), 20u);
    ASSERT_GT(hack.size(), 8u);
    for (const std::string& name : host) {
        EXPECT_TRUE(Mentions(readme, "`--" + name)) << "README.md lacks --" << name;
        EXPECT_TRUE(Mentions(hostPage, "\\-\\-" + Roff(name))) << "saverhost.1 lacks --" << name;
    }
    for (const std::string& name : hack) {
        EXPECT_TRUE(Mentions(hackPage, "\\-" + Roff(name))) << "quorvels.6x lacks -" << name;
        // The hack takes nothing saverhost does not.
        EXPECT_NE(std::find(host.begin(), host.end(), name), host.end()) << name;
    }
}

// The names a source compares what it reads with: the text of each match's
// first group.
std::vector<std::string> Compared(const std::string& source, const std::string& pattern)
{
    std::vector<std::string> names;
    std::regex compared(pattern);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), compared);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// The README's table that starts with this header row, up to the blank line.
std::string Table(const std::string& readme, const std::string& header)
{
    const size_t at = readme.find(header);
    if (at == std::string::npos)
        return std::string();
    return readme.substr(at, readme.find("\n\n", at) - at);
}

TEST(OptionDocs, TheReadmeDescribesEveryParameterOfThePage)
{
    const std::string page = Read("host/web/page.js");
    const std::string table = Table(Read("README.md"), "| parameter | meaning |");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(table.empty());

    std::vector<std::string> names = Compared(page, "name === '([a-z]+)'");
    const std::string flagList = Compared(page, "const FLAGS = \\[([^\\]]*)\\]").at(0);
    for (const std::string& flag : Compared(flagList, "'([a-z]+)'"))
        names.push_back(flag);
    ASSERT_GT(names.size(), 8u);
    for (const std::string& name : names)
        EXPECT_TRUE(Mentions(table, "`?" + name)) << "README.md lacks ?" << name;
}

TEST(OptionDocs, TheUsageAndTheReadmeDescribeEverySwitchOfTheScr)
{
    const std::string parser = Read("host/win/Arguments.cpp");
    const std::string table = Table(Read("README.md"), "| started as | what it does |");
    const std::string usage = scr::Usage();
    ASSERT_FALSE(parser.empty());
    ASSERT_FALSE(table.empty());

    const std::vector<std::string> names = Compared(parser, "name == \"([a-z?]+)\"");
    ASSERT_GT(names.size(), 10u);
    for (const std::string& name : names) {
        // Each is a switch the parser takes: what it compares with is no stray text.
        scr::Arguments parsed;
        std::string error;
        const bool takes = scr::ParseArguments({"/" + name, "1"}, &parsed, &error) ||
                           error.find("unknown option") == std::string::npos;
        EXPECT_TRUE(takes) << "/" << name << ": " << error;
        EXPECT_TRUE(Mentions(usage, "/" + name)) << "the .scr's usage lacks /" << name;
        EXPECT_TRUE(Mentions(table, "/" + name)) << "README.md lacks /" << name;
    }
}

}  // namespace

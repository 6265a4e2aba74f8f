// The text definitions: what they make, and the line a mistake is on.
#include <gtest/gtest.h>

#include "tests/resources/Helpers.h"
#include "tools/Definitions.h"
#include "tools/Values.h"

namespace {

using rsrc::Bytes;

// One text goes through each directive, and the checks index the result by position, so resources
// must come back in the order they are defined: r[0] is the MIMS one, r[4] the MSGG one.
TEST(DefinitionsTest, EachKindOfData)
{
    // A raw string, so the parser itself meets the backslash escapes, and a trailing "# black"
    // after a key has to be skipped as a comment.
    const std::string text = R"(# comment
key . 255
key k 0   # black
resource MIMS 1 "BEOS:APP_SIG"
    string "a/b\x21\"\\"
resource PICT 101
    icon 2x2
    row .k
    row k.
resource 0x41424344 -7 "raw"
    hex 00ff 0A
    hex 0b
resource APPV 1 "BEOS:APP_VERSION"
    version 2.3.4 B_APPV_BETA 5 "short" "long"
    version 0.0.0 final 0 "" ""
resource MSGG 1
    message 'abcd'
)";
    std::vector<rsrc::Resource> r = rsrc::ParseDefinitions(text, "test.def");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].name, "BEOS:APP_SIG");
    // \x21 becomes '!', the escaped quote and backslash become single characters, and the string
    // directive adds the closing NUL.
    EXPECT_EQ(r[0].data, rsrc_test::Concat({rsrc_test::Text("a/b!\"\\"), {0}}));
    EXPECT_EQ(r[1].name, "");
    // Pixels are stored row by row as their keys' colour indexes: ".k" gives 255, 0 and "k." gives
    // 0, 255.
    EXPECT_EQ(r[1].data, (Bytes{255, 0, 0, 255}));
    // A type may also be given as a number, and an ID may be negative.
    EXPECT_EQ(r[2].type, 0x41424344u);
    EXPECT_EQ(r[2].id, -7);
    // Hex groups may be split by spaces and in either case, and a second hex line appends to the
    // first.
    EXPECT_EQ(r[2].data, (Bytes{0x00, 0xff, 0x0a, 0x0b}));
    // Each version line appends a 340-byte record, so the second one starts at offset 340.
    rsrc::VersionInfo v = rsrc::DecodeVersion(r[3].data.data(), 340, 0);
    EXPECT_EQ(v.major, 2u);
    EXPECT_EQ(v.middle, 3u);
    EXPECT_EQ(v.minor, 4u);
    // B_APPV_BETA reads back as 2, and the plain word "final" below as 5.
    EXPECT_EQ(v.variety, 2u);
    EXPECT_EQ(v.internal, 5u);
    EXPECT_EQ(v.longInfo, "long");
    EXPECT_EQ(rsrc::DecodeVersion(r[3].data.data() + 340, 340, 0).variety, 5u);
    // The four characters pack with the first in the highest byte: 'a' is 0x61, so 'abcd' is
    // 0x61626364.
    EXPECT_EQ(r[4].data, rsrc::EmptyMessage(0x61626364));
}

TEST(DefinitionsTest, MistakesNameTheirLine)
{
    // The expected line depends on when a mistake shows. A bad directive is reported where it
    // stands, an icon short of rows at its icon line, and data of the wrong size or form for its
    // type at the resource line, since that is known only once the resource is complete. Two
    // strings in MIMS give "a", NUL, "b", NUL, hence the NUL before the end.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"resource MIMS 1\n  strin \"x\"\n", "t.def:2: unknown directive 'strin'"},
        {"string \"x\"\n", "t.def:1: 'string' outside a resource"},
        {"resource MIMS 1\n  string \"x\n", "t.def:2: string is not closed"},
        {"resource MIMS 1\n  string \"\\q\"\n", "t.def:2: unknown escape \\q in a string"},
        {"resource MIMS x\n", "t.def:1: bad resource ID 'x': expected a whole number -2147483648 to 2147483647"},
        {"resource MIMSS 1\n", "t.def:1: bad type code 'MIMSS'"},
        {"resource DATA 1\nresource DATA 1\n", "t.def:2: resource DATA 1 is already defined at line 1"},
        {"key . 256\n", "t.def:1: bad colour-map index '256'"},
        {"key ab 1\n", "t.def:1: key 'ab' must be one printable character"},
        {"key . 1\nresource DATA 1\n  icon 2x2\n  row ..\n", "t.def:3: icon has 1 of 2 rows"},
        {"key . 1\nresource DATA 1\n  icon 2x2\n  row ...\n", "t.def:4: row has 3 pixels, the icon is 2 wide"},
        {"key . 1\nresource DATA 1\n  icon 2x1\n  row .x\n", "t.def:4: no key for pixel character 'x'"},
        {"resource DATA 1\n  row ..\n", "t.def:2: 'row' outside an icon"},
        {"key . 1\nresource ICON 101\n  icon 2x1\n  row ..\n",
         "t.def:2: resource ICON 101: icon of 2 bytes, expected 1024 (32x32)"},
        {"resource MIMS 1\n  string \"a\"\n  string \"b\"\n", "t.def:1: resource MIMS 1: MIME string has a NUL before its end"},
        {"resource APPV 1\n  version 1.0.0 final 0 \"\" \"\"\n",
         "t.def:1: resource APPV 1: version resource of 340 bytes, expected 680"},
        {"resource APPV 1\n  version 1.0 final 0 \"\" \"\"\n", "t.def:2: bad version '1.0': expected MAJOR.MIDDLE.MINOR"},
        {"resource APPV 1\n  version 1.0.0 omega 0 \"\" \"\"\n", "t.def:2: bad variety 'omega'"},
        {"resource DATA 1\n  hex 0g\n", "t.def:2: bad hex '0g'"},
        {"resource DATA 1\n  hex 012\n", "t.def:2: hex '012' has an odd number of digits"},
    };
    for (const Case& c : cases) {
        try {
            rsrc::ParseDefinitions(c.text, "t.def");
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const rsrc::DefinitionError& e) {
            // rfind from position 0 matches only at the start, so a message may go on after the
            // expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }

    std::string longMime = "resource MIMS 1\n  string \"" + std::string(240, 'a') + "\"\n";
    EXPECT_THROW(rsrc::ParseDefinitions(longMime, "t.def"), rsrc::DefinitionError);
    // One character past the 63 allowed. A DATA resource has no 680-byte rule as APPV does, so the
    // error comes from the version line itself.
    std::string longInfo = "resource DATA 1\n  version 1.0.0 final 0 \"" + std::string(64, 'a') + "\" \"\"\n";
    try {
        rsrc::ParseDefinitions(longInfo, "t.def");
        ADD_FAILURE() << "a 64-character short info fits";
    } catch (const rsrc::DefinitionError& e) {
        EXPECT_STREQ(e.what(), "t.def:2: short version info is longer than 63 characters");
    }
}

}  // namespace

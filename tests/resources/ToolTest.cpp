// The rsrc tool and saverhost --info, run as a user runs them.
#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/resources/Helpers.h"
#include "tools/Elf.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

namespace {

using rsrc::Bytes;
using rsrc_test::RunCommand;
using rsrc_test::RunResult;
using rsrc_test::TempDir;

// Runs the two built programs as child processes and compares their exit status, standard output
// and standard error with exact text. Files that get changed are copies in a temporary directory,
// so the built add-on stays as it was for the next test. Numbers that vary with the build, such as
// the block's offset, come from calling the resource reader in this process. Bad input must give
// status 2, nothing on standard output and a single line on standard error.
const std::string kTool = RSRC_TOOL;
const std::string kHost = SAVERHOST;
const std::string kAddOn = QUORVELS_ADDON;
const std::string kDefinitions = QUORVELS_SOURCE_DIR "/resources/Quorvels.def";

// Counts newlines, so a last line without one is not counted.
int Lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A copy of the add-on with one byte of its resource block changed.
std::string TamperedCopy(const TempDir& dir, uint64_t fromBlock, uint8_t value, uint64_t* at)
{
    // The position is given relative to the block because the ELF part's size varies between
    // builds. The absolute file offset goes back through the pointer, since the expected error
    // messages quote it.
    Bytes f = rsrc_test::ReadAll(kAddOn);
    *at = rsrc::ReadResources(f.data(), f.size()).blockStart + fromBlock;
    f[*at] = value;
    std::string path = dir.File("tampered");
    rsrc_test::WriteAll(path, f);
    return path;
}

TEST(ToolTest, ListAndExtract)
{
    RunResult list = RunCommand({kTool, "list", kAddOn});
    ASSERT_EQ(list.status, 0) << list.err;
    // One line more than the six resources.
    EXPECT_EQ(Lines(list.out), 7);
    // Rows are numbered from 1, so the fourth resource shows as 4. The match stops at 0x because
    // the offset depends on the build.
    EXPECT_NE(list.out.find("    4  MIMS       1      34  0x"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("BEOS:APP_VERSION"), std::string::npos);

    RunResult sig = RunCommand({kTool, "extract", kAddOn, "MIMS", "1"});
    ASSERT_EQ(sig.status, 0) << sig.err;
    // The explicit length of 34 keeps the final NUL: 33 characters and the terminator, written raw
    // with no newline added.
    EXPECT_EQ(sig.out, std::string("application/x-vnd.kelvop-quorvels\0", 34));

    TempDir dir;
    RunResult icon = RunCommand({kTool, "extract", kAddOn, "ICON", "101", "-o", dir.File("icon")});
    ASSERT_EQ(icon.status, 0) << icon.err;
    EXPECT_EQ(icon.out, "");
    EXPECT_EQ(rsrc_test::ReadAll(dir.File("icon")).size(), 1024u);
    // The directory holds the requested file and no leftover temporary one.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"icon"});
}

TEST(ToolTest, AttachWritesWholeFilesAndReplacesOldBlocks)
{
    TempDir dir;
    // A new file becomes a stand-alone resource file.
    const std::string standalone = dir.File("module.rsrc");
    ASSERT_EQ(RunCommand({kTool, "attach", kDefinitions, standalone}).status, 0);
    Bytes made = rsrc_test::ReadAll(standalone);
    // A stand-alone file is a four-byte header followed directly by the same 4227-byte block, 4231
    // bytes in all.
    ASSERT_EQ(made.size(), 4u + 4227u);
    EXPECT_EQ(Bytes(made.begin(), made.begin() + 4), (Bytes{'R', 'S', 0, 0}));

    // The add-on, attached again, comes out the same and keeps its mode.
    const std::string copy = dir.File("Quorvels");
    rsrc_test::WriteAll(copy, rsrc_test::ReadAll(kAddOn));
    // An unusual mode, so that a file recreated with default permissions would show up in the
    // check below.
    chmod(copy.c_str(), 0751);
    ASSERT_EQ(RunCommand({kTool, "attach", kDefinitions, copy}).status, 0);
    // Equal bytes mean the old block was found and replaced; appending a second one would make the
    // file longer.
    EXPECT_EQ(rsrc_test::ReadAll(copy), rsrc_test::ReadAll(kAddOn));
    struct stat info;
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);

    // Fewer resources: the old, longer block is cut off.
    rsrc_test::WriteAll(dir.File("one.def"), rsrc_test::Text("resource MIMS 1 \"BEOS:APP_SIG\"\n string \"a/b\"\n"));
    ASSERT_EQ(RunCommand({kTool, "attach", dir.File("one.def"), copy}).status, 0);
    Bytes after = rsrc_test::ReadAll(copy);
    rsrc::ResourceFile file = rsrc::ReadResources(after.data(), after.size());
    EXPECT_EQ(file.resources.size(), 1u);
    // The file has to end exactly where the new block does, or a tail of the six-resource block
    // would remain.
    EXPECT_EQ(after.size(), file.blockStart + file.blockSize);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Quorvels", "module.rsrc", "one.def"}));
}

// attach rewrites a file where it is: a link is neither followed nor replaced.
TEST(ToolTest, AttachRefusesLinks)
{
    TempDir dir;
    rsrc_test::WriteAll(dir.File("Quorvels.real"), rsrc_test::ReadAll(kAddOn));
    ASSERT_EQ(symlink("Quorvels.real", dir.File("Quorvels").c_str()), 0);
    // These definitions are valid, so the link is the only reason left to refuse.
    rsrc_test::WriteAll(dir.File("one.def"), rsrc_test::Text("resource MIMS 1 \"BEOS:APP_SIG\"\n string \"a/b\"\n"));
    RunResult attach = RunCommand({kTool, "attach", dir.File("one.def"), dir.File("Quorvels")});
    EXPECT_EQ(attach.status, 2);
    EXPECT_EQ(attach.err, "rsrc: " + dir.File("Quorvels") + ": is a symbolic link; name the file itself\n");
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(lstat(dir.File("Quorvels").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(rsrc_test::ReadAll(dir.File("Quorvels.real")), rsrc_test::ReadAll(kAddOn));
}

TEST(ToolTest, BadInputGivesOneLineAndStatusTwo)
{
    TempDir dir;
    uint64_t at = 0;
    // Changing the block's first byte from 00 to 7f breaks the magic number that the reader
    // expects there.
    const std::string tampered = TamperedCopy(dir, 0, 0x7F, &at);
    rsrc_test::WriteAll(dir.File("bad.def"), rsrc_test::Text("resource MIMS 1\n  string \"x\"\n  bogus\n"));
    rsrc_test::WriteAll(dir.File("text"), rsrc_test::Text("just text\n"));
    const Bytes textBefore = rsrc_test::ReadAll(dir.File("text"));

    // Arguments after the program name, and the whole error line without its newline. Where attach
    // gets both bad definitions and a bad target, the definitions' error is the one reported.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "rsrc: no command given (try --help)"},
        {{"frobnicate"}, "rsrc: unknown command 'frobnicate' (try --help)"},
        {{"list"}, "rsrc: list takes one FILE (try --help)"},
        {{"list", dir.File("missing")}, "rsrc: " + dir.File("missing") + ": No such file or directory"},
        {{"list", dir.Path()}, "rsrc: " + dir.Path() + ": not a regular file"},
        {{"list", tampered},
         "rsrc: " + tampered + ": offset " + rsrc::FormatOffset(at) +
             ": no resources header: magic 7f 10 4f 44, expected 00 10 4f 44"},
        {{"list", dir.File("text")},
         "rsrc: " + dir.File("text") + ": offset 0 (0x0): not an ELF file or resource file (starts with 6a 75 73 74)"},
        {{"extract", kAddOn, "MIMS", "9"}, "rsrc: " + kAddOn + ": no resource MIMS 9"},
        {{"extract", kAddOn, "MIM", "1"}, "rsrc: bad TYPE 'MIM': expected four characters (e.g. MIMS) or a 0x number (try --help)"},
        {{"extract", kAddOn, "MIMS", "one"}, "rsrc: bad ID 'one': expected a whole number (try --help)"},
        {{"list", kAddOn, "-o", "x"}, "rsrc: option -o belongs to extract (try --help)"},
        {{"attach", dir.File("bad.def"), dir.File("text")}, "rsrc: " + dir.File("bad.def") + ":3: unknown directive 'bogus'"},
        {{"attach", kDefinitions, dir.File("text")},
         "rsrc: " + dir.File("text") + ": offset 0 (0x0): not an ELF file or resource file (starts with 6a 75 73 74)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = RunCommand(argv);
        EXPECT_EQ(r.status, 2) << c.error;
        // Comparing the complete text also rules out any second line.
        EXPECT_EQ(r.err, c.error + "\n");
        EXPECT_EQ(r.out, "") << c.error;
    }
    // Nothing was written over, and no temporary file is left behind.
    EXPECT_EQ(rsrc_test::ReadAll(dir.File("text")), textBefore);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.def", "tampered", "text"}));

    RunResult help = RunCommand({kTool, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: rsrc COMMAND", 0), 0u) << help.out;
}

TEST(InfoTest, ShowsTheModuleWithoutRunningIt)
{
    RunResult r = RunCommand({kHost, "--info", kAddOn});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The file size and block offset differ between builds, so the expected text takes them from
    // the file itself.
    const Bytes addOn = rsrc_test::ReadAll(kAddOn);
    const uint64_t R = rsrc::ReadResources(addOn.data(), addOn.size()).blockStart;
    const std::string expected[] = {
        kAddOn + ": ELF 64-bit little-endian shared object, x86-64, " + std::to_string(addOn.size()) + " bytes\n",
        "soname: \"Quorvels\"\n",
        "needed: ",
        "exports: 2\n",
        "  instantiate_screen_saver  function, ",
        "  saverVersionID            data, 4 bytes in .bss, value 0\n",
        "resources: 6, block at offset " + rsrc::FormatOffset(R) + ", 4227 bytes\n",
        "  MSGG      1  \"BEOS:FILE_TYPES\"     18 bytes\n"
        "      flattened message: command code 0, 0 fields, flags 0x01, checksum 0x12000001 (matches)\n",
        "  ICON    101  \"BEOS:L:STD_ICON\"   1024 bytes\n      32x32 icon, colour-mapped:\n",
        "  MICN    101  \"BEOS:M:STD_ICON\"    256 bytes\n      16x16 icon, colour-mapped:\n",
        "  MIMS      1  \"BEOS:APP_SIG\"        34 bytes\n      \"application/x-vnd.kelvop-quorvels\"\n",
        "  MIMS      2  \"BEOS:TYPE\"           35 bytes\n      \"application/x-vnd.Be-elfexecutable\"\n",
        "  APPV      1  \"BEOS:APP_VERSION\"   680 bytes\n"
        "      application version 1.1.0 development internal 0, \"Quorvels Screensaver\", "
        "\"Quorvels Screensaver, v:1.10\"\n"
        "      system version 0.0.0 development internal 0, \"\", \"\"\n",
    };
    // Each search starts after the previous match, so the parts must appear in this order, though
    // other text may stand between them.
    size_t from = 0;
    for (const std::string& part : expected) {
        size_t found = r.out.find(part, from);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << part << "\n" << r.out;
        EXPECT_TRUE(found == 0 || r.out[found - 1] == '\n') << "not a line of its own: " << part;
        from = found + part.size();
    }
    // The loop would accept text before the first part; this pins it to the very top.
    EXPECT_EQ(r.out.substr(0, expected[0].size()), expected[0]);

    // The needed libraries in their order, sanitizer runtimes aside.
    size_t line = r.out.find("\nneeded: ") + 9;
    std::vector<std::string> needed;
    // Splits the line at each comma and space. For the last name the search finds nothing or a
    // comma on a later line, so min picks the line's end, and the step of 2 then carries the
    // position past it and ends the loop.
    for (size_t at = line, end = r.out.find('\n', line); at < end;) {
        size_t comma = std::min(r.out.find(", ", at), end);
        needed.push_back(r.out.substr(at, comma - at));
        at = comma + 2;
    }
    needed = rsrc_test::WithoutSanitizerRuntimes(needed);
    ASSERT_GE(needed.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(needed.begin(), needed.begin() + 4),
              (std::vector<std::string>{"libscreensaver.so", "libbe.so", "libnet.so", "libroot.so"}));

    // The icons, drawn: the large one's 32 rows of 32 two-character pixels.
    size_t icon = r.out.find("32x32 icon, colour-mapped:\n") + 27;
    for (int row = 0; row < 32; row++) {
        size_t end = r.out.find('\n', icon);
        // Six columns of indent plus 32 pixels of two characters make 70.
        EXPECT_EQ(end - icon, 6u + 64u) << "row " << row;
        icon = end + 1;
    }
}

TEST(InfoTest, BadModulesGiveOneLineAndNothingElse)
{
    TempDir dir;
    uint64_t at = 0;
    // The signature's data starts at 0xCBE in the block and is 34 bytes long, so its last byte is
    // at +33.
    const std::string tampered = TamperedCopy(dir, 0xCBE + 33, 'x', &at);  // the signature's NUL
    RunResult r = RunCommand({kHost, "--info", tampered});
    EXPECT_EQ(r.status, 2);
    // The damage is in the fourth resource, yet not even the ELF lines that come first in a good
    // report may appear.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "saverhost: " + tampered + ": offset " + rsrc::FormatOffset(at) +
                         ": resource MIMS 1: MIME string does not end in a NUL\n");

    RunResult missing = RunCommand({kHost, "--info", dir.File("none")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "saverhost: " + dir.File("none") + ": No such file or directory\n");
}

// Loading refuses a module whose read-only-after-relocation range lies
// outside what it maps; the readers that describe it say it is damaged too.
TEST(InfoTest, ReadOnlyRangeOutsideTheLoadedSegmentsIsDamage)
{
    TempDir dir;
    Bytes f = rsrc_test::ReadAll(kAddOn);
    const rsrc::ElfImage image = rsrc::ParseElf(f.data(), f.size());
    // Zero can stand for not found, because the ELF header occupies offset 0 and no program header
    // can start there.
    uint64_t header = 0;
    for (const rsrc::ElfSegment& s : image.segments) {
        if (s.type == PT_GNU_RELRO)
            header = s.headerOffset;
    }
    ASSERT_NE(header, 0u) << "the add-on has no read-only-after-relocation segment";
    // In a 64-bit program header the address is the eight bytes at offset 16, stored low byte
    // first. For 0x40000000 only the byte at i = 3 is nonzero, 0x40.
    for (int i = 0; i < 8; i++)
        f[header + 16 + i] = uint8_t(uint64_t(0x40000000) >> (8 * i));  // p_vaddr
    const std::string moved = dir.File("moved");
    rsrc_test::WriteAll(moved, f);
    const std::string why = moved + ": offset " + rsrc::FormatOffset(header) +
                            ": read-only-after-relocation segment at address 0x40000000";
    // Both programs must refuse the file. Their prefixes differ, so the message is searched for
    // rather than compared whole.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{kHost, "--info", moved}, {kTool, "list", moved}}) {
        SCOPED_TRACE(command[1]);
        RunResult r = RunCommand(command);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
    }
}

}  // namespace

// Tampered copies of the add-on: each is rejected with a message naming the
// offset and what is wrong, and nothing is read outside the file.
#include <gtest/gtest.h>

#include <functional>

#include "tests/resources/Helpers.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

namespace {

using rsrc::Bytes;
using rsrc::Endian;

// 0xFAB is where the data of the six resources ends, as worked out in FormatTest.cpp. It shifts
// when a resource changes size.
constexpr uint64_t kTable = 0xFAB;  // the info table, from the block start

// One change to a copy of the add-on and the error it must cause. The message is matched as a part
// of the error text, so it may leave out what varies with the build.
struct Tamper {
    const char* name;
    // Changes the file; R is the block start. Returns the offset expected in
    // the error, from the start of the file.
    std::function<uint64_t(Bytes& f, uint64_t R)> change;
    const char* message;
};

// The numbers follow from the block's layout: index entries of 12 bytes start at R + 200, offset
// first and size 4 bytes later, so entry 3 is at R + 224 and entry 6 at R + 260. Sizes are chosen
// to cross one boundary: 0xD03 + 700 is 4031, past the table's start at 4011, and 0x7B6 lies
// inside the first resource, which ends at 0x7BE. A count of 200 is within the limit but needs a
// larger index section, so the size field at R + 12 is reported.
const Tamper kTampers[] = {
    {"header truncated", [](Bytes& f, uint64_t R) { f.resize(R + 40); return R; },
     "resource block truncated: 40 bytes, its header needs 68"},
    {"sections truncated", [](Bytes& f, uint64_t R) { f.resize(R + 1900); return R + 1900; },
     "resource block truncated: 1900 bytes, its index and unknown sections end at 1964"},
    {"block truncated", [](Bytes& f, uint64_t R) { f.resize(R + 2000); return R + 0xBC; },
     "info table at 0xfab, 216 bytes, runs past the end of the block (2000 bytes)"},
    {"no magic", [](Bytes& f, uint64_t R) { f[R] = 0x7F; return R; },
     "no resources header: magic 7f 10 4f 44, expected 00 10 4f 44"},
    {"other byte order",
     [](Bytes& f, uint64_t R) { rsrc::Put32(f, R, rsrc::kResourcesMagic, Endian::Big); return R; },
     "resource block is in the other byte order"},
    {"count over the limit", [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 4, 20000, Endian::Little); return R + 4; },
     "resource count 20000 is more than 10000"},
    {"mis-counted", [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 4, 200, Endian::Little); return R + 12; },
     "admin section size 1604, expected 3140 for 200 resources"},
    {"unknown section moved", [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 0x50, 0x700, Endian::Little); return R + 0x50; },
     "unknown section offset 1792, expected 1604"},
    {"info table inside the index",
     [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 0xBC, 0x100, Endian::Little); return R + 0xBC; },
     "info table at 0x100 overlaps the header, index or unknown section (they end at 0x7ac)"},
    {"entry pointing outside",
     [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 200 + 24 + 4, 0x10000, Endian::Little); return R + 224; },
     "index entry 3: data at 0xbbe, 65536 bytes, runs past the end of the block (4227 bytes)"},
    {"entry pointing into the index",
     [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 200, 0x100, Endian::Little); return R + 200; },
     "index entry 1: data at 0x100 overlaps the header, index or unknown section"},
    {"entry overlapping the info table",
     [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 200 + 60 + 4, 700, Endian::Little); return R + 260; },
     "index entry 6: data at 0xd03, 700 bytes, overlaps the info table"},
    {"entries sharing data",
     [](Bytes& f, uint64_t R) { rsrc::Put32(f, R + 200 + 12, 0x7B6, Endian::Little); return R + 212; },
     "index entry 2: data at 0x7b6, 1024 bytes, overlaps the data of index entry 1"},
    {"bad checksum", [](Bytes& f, uint64_t R) { f[R + kTable + 14] ^= 0x20; return R + kTable + 208; },
     "info table checksum 0x14664598 does not match its contents (0x14666598)"},
    {"duplicate index",
     [](Bytes& f, uint64_t R) {
         // The first two infos take 38 bytes each with their separators, so the third starts at 76
         // and its index number is 8 bytes further on.
         f[R + kTable + 84] = 2;  // the mini icon's info claims the large icon's entry
         // Comes after the change, so that the sum includes it; otherwise the checksum error would
         // hide the one expected here.
         rsrc_test::FixChecksum(f, R);
         return R + kTable + 84;
     },
     "resource index 2 appears twice in the info table"},
    {"name past the table",
     [](Bytes& f, uint64_t R) {
         // Name length of the first info, after its type, id and index of 4 bytes each.
         rsrc::Put16(f, R + kTable + 12, 0x1000, Endian::Little);
         rsrc_test::FixChecksum(f, R);
         return R + kTable + 12;
     },
     "resource name of 4096 bytes runs past the info table"},
    {"final separator missing",
     [](Bytes& f, uint64_t R) {
         // The last separator fills bytes 200 to 207. With its first byte cleared it no longer
         // reads as one and is taken for another info of the same type, which needs 10 bytes for
         // id, index and name length.
         f[R + kTable + 200] = 0;
         rsrc_test::FixChecksum(f, R);
         return R + kTable + 200;
     },
     "resource info truncated: 8 bytes left, it needs 10"},
    {"not ELF", [](Bytes& f, uint64_t) { f[1] = 'X'; return 0; },
     "not an ELF file or resource file (starts with 7f 58 4c 46)"},
    {"section headers outside the file",
     [](Bytes& f, uint64_t) { rsrc::Put32(f, 40, static_cast<uint32_t>(f.size() + 1), Endian::Little); return 40; },
     "section header table offset"},
    {"segment past the end",
     [](Bytes& f, uint64_t) {
         // The program headers follow the 64-byte ELF64 header, and p_filesz lies 32 bytes into
         // the first. The error names the start of that header, not the field.
         rsrc::Put32(f, 64 + 32, 0x7fffffff, Endian::Little);  // the first program header's p_filesz
         return 64;
     },
     "program header 0: segment at 0, 2147483647 bytes, runs past the end of the file"},
    {"extended section count", [](Bytes& f, uint64_t) { rsrc::Put16(f, 60, 0, Endian::Little); return 60; },
     "extended section count (e_shnum 0) is not supported"},
};

TEST(TamperTest, EachTamperingIsRejectedWithItsOffsetAndReason)
{
    const Bytes original = rsrc_test::ReadAll(QUORVELS_ADDON);
    // Depends on the built add-on's ELF image, so it is taken from the file and not written as a
    // constant.
    const uint64_t R = rsrc::ReadResources(original.data(), original.size()).blockStart;
    for (const Tamper& t : kTampers) {
        // Each case starts from an unchanged copy, since some changes shorten the file.
        Bytes f = original;
        uint64_t offset = t.change(f, R);
        try {
            rsrc::ReadResources(f.data(), f.size());
            ADD_FAILURE() << t.name << ": accepted";
        } catch (const rsrc::FormatError& e) {
            EXPECT_NE(e.What().find(t.message), std::string::npos) << t.name << ": " << e.what();
            EXPECT_EQ(e.Offset(), offset) << t.name << ": " << e.what();
        }
    }
}

// Three deviations the reader must accept, the counterpart to the rejections above.
TEST(TamperTest, OldFilesWithoutTableEndOrWithAStaleCountAreRead)
{
    const Bytes original = rsrc_test::ReadAll(QUORVELS_ADDON);
    const uint64_t R = rsrc::ReadResources(original.data(), original.size()).blockStart;

    Bytes stale = original;
    // Five and six entries need the same section size, 1604, so the size check passes and the six
    // entries found decide. A count of 200 fails in the table above because its section would be
    // larger.
    rsrc::Put32(stale, R + 4, 5, Endian::Little);  // the entries themselves say six
    EXPECT_EQ(rsrc::ReadResources(stale.data(), stale.size()).resources.size(), 6u);

    // No checksum and terminator: the table ends at the final separator.
    Bytes open = original;
    open.resize(open.size() - 8);
    // The stored size shrinks with the file, from 216 to 208. Left alone, it would make the table
    // run past the end of the block.
    rsrc::Put32(open, R + 0xC0, 216 - 8, Endian::Little);
    EXPECT_EQ(rsrc::ReadResources(open.data(), open.size()).resources.size(), 6u);

    // An info whose index names no entry is ignored, and so is its resource.
    Bytes orphan = original;
    // Entry 3 loses its info, because the mini icon's info now points at slot 9, which is free.
    orphan[R + kTable + 84] = 9;
    rsrc_test::FixChecksum(orphan, R);
    std::vector<rsrc::Resource> left = rsrc::ReadResources(orphan.data(), orphan.size()).resources;
    ASSERT_EQ(left.size(), 5u);
    // With the mini icon gone, the first MIMS resource moves up to third place.
    EXPECT_EQ(rsrc::TypeName(left[2].type), "MIMS");
}

// These blocks would parse; the faults lie in the resource contents, which CheckResource examines
// one resource at a time.
TEST(TamperTest, ValuesTheHostReadsAreChecked)
{
    const Bytes original = rsrc_test::ReadAll(QUORVELS_ADDON);
    rsrc::ResourceFile file = rsrc::ReadResources(original.data(), original.size());
    struct Case {
        // Position in the block's order: 0 is the message, 1 the large icon, 3 the signature and 5
        // the version.
        int index;
        std::function<void(Bytes&)> change;
        const char* message;
        uint64_t at;  // from the resource's data
    } cases[] = {
        {3, [](Bytes& d) { d.back() = 'x'; }, "MIME string does not end in a NUL", 33},
        {3, [](Bytes& d) { d[5] = 0; }, "MIME string has a NUL before its end", 5},
        {1, [](Bytes& d) { d.pop_back(); }, "icon of 1023 bytes, expected 1024 (32x32)", 0},
        {5, [](Bytes& d) { std::fill(d.begin() + 20, d.begin() + 84, 'x'); }, "short version info has no NUL", 20},
        {5, [](Bytes& d) { d.resize(340); }, "version resource of 340 bytes, expected 680", 0},
        {0, [](Bytes& d) { d[0] = 'H'; d[1] = 'M'; d[2] = 'F'; d[3] = '1'; }, "newer format", 0},
    };
    for (const Case& c : cases) {
        // A copy, so the next case sees the original data. It keeps the file offset, from which
        // the error position is counted: a missing final NUL in the 34-byte signature is reported
        // at offset + 33.
        rsrc::Resource r = file.resources[c.index];
        c.change(r.data);
        try {
            rsrc::CheckResource(r);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const rsrc::FormatError& e) {
            EXPECT_NE(e.What().find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(e.Offset(), r.offset + c.at) << e.what();
        }
    }
}

}  // namespace

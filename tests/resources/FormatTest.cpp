// The resource block written and read byte for byte against reference
// vectors: known block bytes and their SHA-256.
#include <gtest/gtest.h>

#include "tests/resources/Helpers.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

namespace {

using rsrc::Bytes;
using rsrc_test::Concat;
using rsrc_test::FromHex;
using rsrc_test::Repeat;
using rsrc_test::Sha256;
using rsrc_test::Text;

// Twelve bytes, the width of one index entry (offset, size, zero word), repeated wherever a slot
// is free.
const Bytes kUnusedSlot = FromHex("00000000 FFFFFFFF E9030000");

// Bytes are added in groups of four, first byte highest, modulo 2^32. A short last group counts as
// a smaller number and is not padded on the right: 01020304 plus 05 gives 01020309, while 05 06
// adds 0x0506. Eight FF bytes are FFFFFFFF twice, which wraps to FFFFFFFE.
TEST(ChecksumTest, SumsBigEndianGroupsWithAShortLastGroup)
{
    struct Case {
        const char* bytes;
        uint32_t sum;
    } cases[] = {
        {"01 02 03 04 05", 0x01020309},
        {"01 02 03 04 05 06", 0x0102080A},
        {"FF FF FF FF FF FF FF FF", 0xFFFFFFFE},
        {"", 0},
        {"AA BB", 0x0000AABB},
    };
    for (const Case& c : cases) {
        Bytes b = FromHex(c.bytes);
        EXPECT_EQ(rsrc::Checksum(b.data(), b.size()), c.sum) << c.bytes;
    }
}

TEST(BlockVectorTest, OneResourceBlockByteForByte)
{
    // 33 characters and the NUL make 34 bytes, the 0x22 in the index entry below.
    Bytes sig = Text("application/x-vnd.kelvop-quorvels");
    sig.push_back(0);
    Bytes block = rsrc::BuildBlock({{rsrc::kTypeMime, 1, "BEOS:APP_SIG", sig}});

    // The header takes 68 bytes (0x44), the index section runs to 0x644 and the unknown section to
    // 0x7AC, where the data begins. The data's 34 bytes end at 0x7CE, which is the info table
    // offset stored at 0xBC. The table's 43 bytes (0x2B) are one info of 27 bytes including its
    // name, a separator of eight FF bytes, the checksum and a zero word. The name length 0x0D
    // counts the NUL.
    Bytes expected = Concat({
        FromHex("00 10 4F 44  01 00 00 00  44 00 00 00  44 06 00 00"),
        Bytes(52, 0),
        FromHex("44 00 00 00  00 06 00 00  E9 03 00 00  44 06 00 00  68 01 00 00"),
        Repeat(FromHex("E9030000 00000000 FFFFFFFF"), 8),
        FromHex("E9030000"),  // 25 unused words
        FromHex("CE 07 00 00  2B 00 00 00  E9 03 00 00"),
        FromHex("AC 07 00 00  22 00 00 00  00 00 00 00"),
        Repeat(kUnusedSlot, 116),
        Repeat(kUnusedSlot, 30),  // the unknown section
        sig,
        FromHex("53 4D 49 4D  01 00 00 00  01 00 00 00  0D 00"),
        Text("BEOS:APP_SIG"),
        FromHex("00  FF FF FF FF FF FF FF FF  23 26 38 4C  00 00 00 00"),
    });
    // Tests the vector before the code: 1964 bytes up to the data, 34 of data and 43 of table.
    ASSERT_EQ(expected.size(), 2041u);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(Sha256(block), "5ab5d27b53f8603c3a7c147ddf66a50aef5d5646395bd9ea152fb3510a4a6760");
}

// With no resources the table follows the unknown section directly and holds 16 bytes: separator,
// checksum, zero word. The checksum covers just the separator, so it is the FFFFFFFE of the
// eight-FF case above, stored as FE FF FF FF.
TEST(BlockVectorTest, EmptyBlock)
{
    Bytes block = rsrc::BuildBlock({});
    ASSERT_EQ(block.size(), 1980u);
    EXPECT_EQ(Bytes(block.begin() + 0x7AC, block.end()),
              FromHex("FFFFFFFF FFFFFFFF FEFFFFFF 00000000"));
    EXPECT_EQ(Bytes(block.begin() + 0xBC, block.begin() + 0xC4), FromHex("AC070000 10000000"));
    EXPECT_EQ(Sha256(block), "6f31f8f3d9f549dfbb1587d49cf202eb825462eea6e9e2e08e2f7d1260f61bf5");
    EXPECT_TRUE(rsrc::ParseBlock(block.data(), block.size(), rsrc::Endian::Little, 0).empty());
}

// Expected values for the six inputs of VectorResources(), whose order fixes the index numbers 1
// to 6. ModuleTest.cpp and TamperTest.cpp rely on the same offsets, so a layout change has to be
// carried through there too.
TEST(BlockVectorTest, SixModuleResources)
{
    const std::vector<rsrc::Resource> resources = rsrc_test::VectorResources();
    Bytes block = rsrc::BuildBlock(resources);
    ASSERT_EQ(block.size(), 4227u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 16),
              FromHex("00 10 4F 44  06 00 00 00  44 00 00 00  44 06 00 00"));
    EXPECT_EQ(Bytes(block.begin() + 0xBC, block.begin() + 0xC4), FromHex("AB0F0000 D8000000"));

    // Data is packed without padding, each offset being the previous one plus its size: 0x7AC + 18
    // = 0x7BE, then + 1024 = 0xBBE. The last item, 680 bytes at 0xD03, ends at 0xFAB, where the
    // info table starts.
    const uint32_t offsets[6] = {0x7AC, 0x7BE, 0xBBE, 0xCBE, 0xCE0, 0xD03};
    for (int i = 0; i < 6; i++) {
        rsrc::Reader r(block.data(), block.size(), rsrc::Endian::Little);
        EXPECT_EQ(r.U32(200 + 12 * i, ""), offsets[i]) << "entry " << i + 1;
        EXPECT_EQ(r.U32(204 + 12 * i, ""), resources[i].data.size()) << "entry " << i + 1;
        EXPECT_EQ(r.U32(208 + 12 * i, ""), 0u);
    }
    // Six entries of 12 bytes end at 272. The rest of the section up to 0x644 is 1332 bytes, or
    // 111 free slots; with the one entry of the first vector it was 116.
    EXPECT_EQ(Bytes(block.begin() + 200 + 72, block.begin() + 0x644), Repeat(kUnusedSlot, 111));

    const Bytes separator(8, 0xFF);
    // A type is written once for each run of resources that share it, and a separator closes the
    // run. The two MIMS infos therefore stand together, the second starting at its id with no type
    // and no separator before it.
    Bytes table = Concat({
        FromHex("47 47 53 4D  01 00 00 00  01 00 00 00  10 00"), Text("BEOS:FILE_TYPES"), {0}, separator,
        FromHex("4E 4F 43 49  65 00 00 00  02 00 00 00  10 00"), Text("BEOS:L:STD_ICON"), {0}, separator,
        FromHex("4E 43 49 4D  65 00 00 00  03 00 00 00  10 00"), Text("BEOS:M:STD_ICON"), {0}, separator,
        FromHex("53 4D 49 4D  01 00 00 00  04 00 00 00  0D 00"), Text("BEOS:APP_SIG"), {0},
        FromHex("02 00 00 00  05 00 00 00  0A 00"), Text("BEOS:TYPE"), {0}, separator,
        FromHex("56 50 50 41  01 00 00 00  06 00 00 00  11 00"), Text("BEOS:APP_VERSION"), {0}, separator,
        FromHex("98 45 66 14  00 00 00 00"),
    });
    ASSERT_EQ(table.size(), 216u);
    EXPECT_EQ(Bytes(block.begin() + 0xFAB, block.end()), table);
    EXPECT_EQ(Sha256(block), "4a6e948afec4ba2aa99926b2d17e0a5cf0826698f65d6b05803023cbf0840cf5");

    // Parsing with a base of 0 makes the returned offsets relative to the block, so they can be
    // compared with the list above.
    std::vector<rsrc::Resource> back = rsrc::ParseBlock(block.data(), block.size(), rsrc::Endian::Little, 0);
    ASSERT_EQ(back.size(), 6u);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(back[i].type, resources[i].type);
        EXPECT_EQ(back[i].id, resources[i].id);
        EXPECT_EQ(back[i].name, resources[i].name);
        EXPECT_EQ(back[i].data, resources[i].data);
        EXPECT_EQ(back[i].index, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(back[i].offset, offsets[i]);
    }
}

// Nothing in the block names its byte order except the magic: 0x444F1000 begins 00 10 in one order
// and 44 4F in the other.
TEST(BlockVectorTest, OtherByteOrderRoundTrips)
{
    const std::vector<rsrc::Resource> resources = rsrc_test::VectorResources();
    Bytes block = rsrc::BuildBlock(resources, rsrc::Endian::Big);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), FromHex("44 4F 10 00"));
    std::vector<rsrc::Resource> back = rsrc::ParseBlock(block.data(), block.size(), rsrc::Endian::Big, 0);
    ASSERT_EQ(back.size(), resources.size());
    for (size_t i = 0; i < back.size(); i++) {
        EXPECT_EQ(back[i].type, resources[i].type);
        EXPECT_EQ(back[i].name, resources[i].name);
        EXPECT_EQ(back[i].data, resources[i].data);
    }
    // Read in the wrong order, it says so.
    try {
        // The base of 100 must be added to the reported position. The fault is at byte 0 of the
        // block, so the error says 100.
        rsrc::ParseBlock(block.data(), block.size(), rsrc::Endian::Little, 100);
        FAIL() << "no error";
    } catch (const rsrc::FormatError& e) {
        EXPECT_EQ(e.Offset(), 100u);
        EXPECT_EQ(e.What(), "resource block is in the other byte order");
    }
}

// Pins the 18 bytes of a message without fields, size 0x12 at byte 8, and the start of a version
// record: five 32-bit numbers, then the short text from byte 20.
TEST(ValueVectorTest, EmptyMessageAndVersionRecord)
{
    EXPECT_EQ(rsrc::EmptyMessage(0),
              FromHex("31 42 4F 46  01 00 00 12  12 00 00 00  00 00 00 00  01  00"));
    // The temporary vector lives until the end of this statement, long enough for the call.
    rsrc::MessageSummary m = rsrc::DecodeMessage(rsrc::EmptyMessage(0).data(), 18, 0);
    EXPECT_EQ(m.what, 0u);
    EXPECT_EQ(m.fieldCount, 0u);
    EXPECT_EQ(m.storedChecksum, m.computedChecksum);

    rsrc::Bytes record = rsrc_test::VectorResources()[5].data;
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 24),
              FromHex("01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 51 75 6F 72"));
    rsrc::VersionInfo v = rsrc::DecodeVersion(record.data(), 340, 0);
    EXPECT_EQ(v.shortInfo, "Quorvels Screensaver");
    EXPECT_EQ(v.longInfo, "Quorvels Screensaver, v:1.10");
}

// The header is 17 bytes and the field 14: flags, type, one-byte data size, one-byte name length,
// three characters and four data bytes. With the end byte that is 32, the 0x20 stored at byte 8.
// The stored checksum is left zero and decoding is still expected to succeed.
TEST(ValueVectorTest, MessageFieldsAreCounted)
{
    // One mini, single-item field "abc" holding 4 bytes, then the end byte.
    Bytes m = Concat({FromHex("31424F46 00000000 20000000 44434241 01"),
                      FromHex("0B 474E4F4C 04 03"), Text("abc"), FromHex("2A000000 00")});
    ASSERT_EQ(m.size(), 32u);
    rsrc::MessageSummary s = rsrc::DecodeMessage(m.data(), m.size(), 0);
    EXPECT_EQ(s.what, 0x41424344u);
    EXPECT_EQ(s.fieldCount, 1u);

    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        const char* message;
        uint64_t offset;
    } cases[] = {
        {"size", 8, 0x21, "message size 33 differs from the resource size 32", 8},
        {"flags", 16, 0x00, "lack the valid bit", 16},
        {"field size", 22, 0x40, "message field 1 runs past the end of the message", 17},
        {"no end", 31, 0x01, "message field header: needs 14 bytes, only 1 left", 31},
    };
    // Each case changes one byte of a fresh copy, so its error has one cause. A field that is too
    // long is reported at its first byte, 17, and not at the size byte, 22. In the last case the
    // nonzero byte replacing the end byte is taken for the start of another field.
    for (const Case& c : cases) {
        Bytes bad = m;
        bad[c.at] = c.value;
        try {
            rsrc::DecodeMessage(bad.data(), bad.size(), 0);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const rsrc::FormatError& e) {
            EXPECT_NE(e.What().find(c.message), std::string::npos) << c.name << ": " << e.what();
            EXPECT_EQ(e.Offset(), c.offset) << c.name;
        }
    }
}

// The section header table ends the image at 12632 + 14 * 40 = 13192. Rounding that up to the
// largest alignment, 4096, gives 16384, and the 3192 bytes between are zero.
TEST(PlacementTest, Elf32BlockStartsAtTheLargestSegmentAlignment)
{
    Bytes elf = rsrc_test::ExampleElf32();
    rsrc::ElfImage image = rsrc::ParseElf(elf.data(), elf.size());
    EXPECT_EQ(image.end, 13192u);
    EXPECT_EQ(image.alignment, 4096u);
    EXPECT_EQ(image.resourceStart, 16384u);

    Bytes with = rsrc::ReplaceResources(&elf, rsrc_test::VectorResources());
    ASSERT_EQ(with.size(), 20611u);
    EXPECT_TRUE(std::equal(elf.begin(), elf.end(), with.begin()));
    EXPECT_EQ(Bytes(with.begin() + 13192, with.begin() + 16384), Bytes(3192, 0));
    EXPECT_EQ(Sha256(Bytes(with.begin() + 16384, with.end())),
              "4a6e948afec4ba2aa99926b2d17e0a5cf0826698f65d6b05803023cbf0840cf5");

    rsrc::ResourceFile file = rsrc::ReadResources(with.data(), with.size());
    EXPECT_EQ(file.blockStart, 16384u);
    EXPECT_EQ(file.resources.size(), 6u);

    // Attaching again replaces the old block rather than adding to it.
    Bytes again = rsrc::ReplaceResources(&with, rsrc_test::VectorResources());
    EXPECT_EQ(again, with);
    // An empty list still leaves a block behind, the 1980 bytes of the empty one.
    Bytes fewer = rsrc::ReplaceResources(&with, {});
    EXPECT_EQ(fewer.size(), 16384u + 1980u);
}

// ELF64 files use 8 as the alignment: 67 rounds up to 72. With no program or section headers, the
// header size alone sets the image's end.
TEST(PlacementTest, Elf64BlockIsAlignedToEight)
{
    // A bare ELF64 header whose image ends at byte 67.
    Bytes elf(67, 0);
    const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(ident, ident + 16, elf.begin());
    rsrc::Put16(elf, 52, 67, rsrc::Endian::Little);  // e_ehsize
    rsrc::ElfImage image = rsrc::ParseElf(elf.data(), elf.size());
    EXPECT_EQ(image.end, 67u);
    EXPECT_EQ(image.resourceStart, 72u);
    Bytes with = rsrc::ReplaceResources(&elf, {});
    EXPECT_EQ(with.size(), 72u + 1980u);
    EXPECT_EQ(rsrc::ReadResources(with.data(), with.size()).blockStart, 72u);
}

}  // namespace

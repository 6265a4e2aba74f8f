// The built add-on as the host and the file system see it.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <set>

#include "tests/resources/Helpers.h"
#include "tools/Definitions.h"
#include "tools/Elf.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

namespace {

using rsrc::Bytes;

// Reads the built add-on anew for each test and parses it once into an ELF description and a
// resource list, which the tests compare with fixed expectations. The checks cover its dynamic
// section, loading through dlopen, the layout of the resource block and its agreement with the
// committed definitions. A failed assertion in SetUp skips the test body, so the tests can
// dereference the ELF part without checking it.
class AddOnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fBytes = rsrc_test::ReadAll(QUORVELS_ADDON);
        fFile = rsrc::ReadResources(fBytes.data(), fBytes.size());
        ASSERT_TRUE(fFile.elf.has_value());
    }

    Bytes fBytes;
    rsrc::ResourceFile fFile;
};

TEST_F(AddOnTest, NameLibrariesAndExports)
{
    const rsrc::ElfImage& elf = *fFile.elf;
    EXPECT_TRUE(elf.is64);
    EXPECT_EQ(elf.fileType, ET_DYN);
    rsrc::DynamicInfo dyn = rsrc::ReadDynamic(fBytes.data(), fBytes.size(), elf);
    EXPECT_TRUE(dyn.hasSoname);
    EXPECT_EQ(dyn.soname, "Quorvels");
    // A sanitizer build lists its runtimes first, so they go before the first four names are
    // compared. Further libraries may follow those four.
    const std::vector<std::string> needed = rsrc_test::WithoutSanitizerRuntimes(dyn.needed);
    ASSERT_GE(needed.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(needed.begin(), needed.begin() + 4),
              (std::vector<std::string>{"libscreensaver.so", "libbe.so", "libnet.so", "libroot.so"}));

    ASSERT_EQ(dyn.exports.size(), 2u);
    // Symbol order is up to the linker; sorting by name gives the indexes below a fixed meaning.
    std::sort(dyn.exports.begin(), dyn.exports.end(),
              [](const rsrc::ElfSymbol& a, const rsrc::ElfSymbol& b) { return a.name < b.name; });
    EXPECT_EQ(dyn.exports[0].name, "instantiate_screen_saver");
    EXPECT_EQ(dyn.exports[0].type, STT_FUNC);
    EXPECT_EQ(dyn.exports[0].binding, STB_GLOBAL);
    EXPECT_EQ(dyn.exports[1].name, "saverVersionID");
    EXPECT_EQ(dyn.exports[1].type, STT_OBJECT);
    EXPECT_EQ(dyn.exports[1].size, 4u);
    EXPECT_EQ(rsrc::SymbolBytes(fBytes.data(), fBytes.size(), elf, dyn.exports[1]), Bytes(4, 0));
}

TEST_F(AddOnTest, LoadsWithItsResourcesAttached)
{
    // RTLD_NOW resolves every undefined symbol here, so a missing one fails the load instead of a
    // later call.
    void* handle = dlopen(QUORVELS_ADDON, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "instantiate_screen_saver"), nullptr);
    auto* version = static_cast<const int32_t*>(dlsym(handle, "saverVersionID"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(*version, 0);
    dlclose(handle);
}

TEST_F(AddOnTest, ResourceTableAsReadBack)
{
    ASSERT_TRUE(fFile.hasBlock);
    // The block begins at the first multiple of 8 at or after the ELF image's end: an image ending
    // at 0x3001 would put it at 0x3008.
    EXPECT_EQ(fFile.blockStart, rsrc::AlignUp(fFile.elf->end, 8));
    EXPECT_EQ(fFile.blockSize, 4227u);
    EXPECT_EQ(fBytes.size(), fFile.blockStart + 4227);

    // Offsets count from the block's start, and the data is packed without padding: 0x7AC + 18 =
    // 0x7BE, and 0x7BE + 1024 = 0xBBE.
    struct Row {
        const char* type;
        int32_t id;
        const char* name;
        size_t size;
        uint64_t at;
    } rows[] = {
        {"MSGG", 1, "BEOS:FILE_TYPES", 18, 0x7AC},  {"ICON", 101, "BEOS:L:STD_ICON", 1024, 0x7BE},
        {"MICN", 101, "BEOS:M:STD_ICON", 256, 0xBBE}, {"MIMS", 1, "BEOS:APP_SIG", 34, 0xCBE},
        {"MIMS", 2, "BEOS:TYPE", 35, 0xCE0},          {"APPV", 1, "BEOS:APP_VERSION", 680, 0xD03},
    };
    const std::vector<rsrc::Resource>& got = fFile.resources;
    ASSERT_EQ(got.size(), 6u);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(rsrc::TypeName(got[i].type), rows[i].type) << i;
        EXPECT_EQ(got[i].id, rows[i].id) << i;
        EXPECT_EQ(got[i].name, rows[i].name) << i;
        EXPECT_EQ(got[i].data.size(), rows[i].size) << i;
        EXPECT_EQ(got[i].offset, fFile.blockStart + rows[i].at) << i;
        EXPECT_NO_THROW(rsrc::CheckResource(got[i])) << i;
    }

    // Apart from the artwork, the block is the reference block.
    const std::vector<rsrc::Resource> vector = rsrc_test::VectorResources();
    // Indexes 1 and 2 are the icons, which are transparent in the reference and so differ here.
    for (int i : {0, 3, 4, 5})
        EXPECT_EQ(got[i].data, vector[i].data) << rows[i].type << " " << rows[i].id;
    Bytes block(fBytes.begin() + static_cast<long>(fFile.blockStart), fBytes.end());
    // The two icons are adjacent, 1024 + 256 bytes from 0x7BE up to 0xCBE. Overwriting both leaves
    // the digest to pin the bytes that the row checks don't look at.
    std::fill(block.begin() + 0x7BE, block.begin() + 0xCBE, 0xFF);
    EXPECT_EQ(rsrc_test::Sha256(block), "4a6e948afec4ba2aa99926b2d17e0a5cf0826698f65d6b05803023cbf0840cf5");
}

TEST_F(AddOnTest, CarriesTheCommittedDefinitions)
{
    const std::string path = QUORVELS_SOURCE_DIR "/resources/Quorvels.def";
    Bytes text = rsrc_test::ReadAll(path);
    std::vector<rsrc::Resource> defined = rsrc::ParseDefinitions(std::string(text.begin(), text.end()), path);
    ASSERT_EQ(defined.size(), fFile.resources.size());
    // Entries pair up by position, so the definitions must keep the block's order. An add-on built
    // from older definitions fails here.
    for (size_t i = 0; i < defined.size(); i++) {
        EXPECT_EQ(defined[i].type, fFile.resources[i].type);
        EXPECT_EQ(defined[i].data, fFile.resources[i].data) << rsrc::TypeName(defined[i].type);
    }
}

TEST_F(AddOnTest, IconsUseOnlyCertainColours)
{
    for (const rsrc::Resource& r : fFile.resources) {
        if (rsrc::IconSide(r.type) == 0)
            continue;
        // A set reduces the pixels to the distinct indexes; artwork needs at least four of them.
        std::set<uint8_t> used(r.data.begin(), r.data.end());
        EXPECT_GT(used.size(), 3u) << "artwork, not a blank " << rsrc::TypeName(r.type);
        for (uint8_t index : used) {
            uint8_t rgb[3];
            EXPECT_TRUE(index == rsrc::kTransparent || rsrc::KnownColour(index, rgb))
                << rsrc::TypeName(r.type) << " uses colour-map index " << int(index);
        }
    }
}

}  // namespace

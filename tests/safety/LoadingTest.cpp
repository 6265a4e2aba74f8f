// Damaged modules are refused before they are mapped, and no program built
// or installed looks for libraries in the current folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/safety/Support.h"
#include "tools/Elf.h"

namespace {

using namespace safety;

using Bytes = std::vector<uint8_t>;

// Stores the low size bytes of value at offset at, lowest byte first, as a little-endian ELF file
// holds them: 0x7ff0 with size 2 becomes f0 7f. The checked at() throws when the offset is outside
// the buffer, so a wrong offset ends the test instead of writing elsewhere in memory.
void Put(Bytes& b, uint64_t at, uint64_t value, int size)
{
    for (int i = 0; i < size; i++)
        b.at(at + i) = uint8_t(value >> (8 * i));
}

// The reverse of Put: it starts from the highest byte and shifts, so the bytes f0 7f give 0x7ff0.
// size may be at most 8.
uint64_t Get(const Bytes& b, uint64_t at, int size)
{
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; i--)
        v = v << 8 | b.at(at + i);
    return v;
}

Bytes AddOn()
{
    std::string text = ReadFile(kAddOn);
    return Bytes(text.begin(), text.end());
}

// Parsed once, on first use, from the undamaged add-on. The damages take their offsets from here
// and not from the bytes they are changing, so the offsets stay right whatever has been
// overwritten.
const rsrc::ElfImage& Image()
{
    static const Bytes bytes = AddOn();
    static const rsrc::ElfImage image = rsrc::ParseElf(bytes.data(), bytes.size());
    return image;
}

// Gives the file offset of the program header, not of the segment's contents; callers add the
// offset of a field within the header. With no such segment the test is marked failed and 0 is
// returned, so the caller still runs.
uint64_t SegmentHeader(uint32_t type)
{
    for (const rsrc::ElfSegment& s : Image().segments) {
        if (s.type == type)
            return s.headerOffset;
    }
    ADD_FAILURE() << "no segment of type " << type;
    return 0;
}

// The first section of the type. A reference has to refer to something, so after recording the
// failure it falls back on section 0.
const rsrc::ElfSection& Section(uint32_t type)
{
    for (const rsrc::ElfSection& s : Image().sections) {
        if (s.type == type)
            return s;
    }
    ADD_FAILURE() << "no section of type " << type;
    return Image().sections.at(0);
}

// The file offset of the dynamic entry with this tag.
uint64_t DynamicEntry(const Bytes& b, uint64_t tag)
{
    const rsrc::ElfSection& dynamic = Section(SHT_DYNAMIC);
    // An entry is 16 bytes, an 8-byte tag and then an 8-byte value, which is why callers add 8 to
    // reach the value.
    for (uint64_t at = dynamic.offset; at < dynamic.offset + dynamic.size; at += 16) {
        if (Get(b, at, 8) == tag)
            return at;
    }
    ADD_FAILURE() << "no dynamic entry " << tag;
    return dynamic.offset;
}

struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
};

// The bare numbers are field offsets of 64-bit ELF. In the file header 16 is the type, 18 the
// machine and 32 the program header offset; in a program header 16 is the address, 32 the size in
// the file and 40 the size in memory. A relocation keeps its symbol index in the upper half of its
// second 8 bytes, hence 8 + 4.
const Damage kDamages[] = {
    {"cut at 10 kB", [](Bytes& b) { b.resize(10 * 1024); }},
    {"cut inside the program headers", [](Bytes& b) { b.resize(100); }},
    {"a 32-bit class", [](Bytes& b) { b[EI_CLASS] = ELFCLASS32; }},
    {"another machine",
     [](Bytes& b) { Put(b, 18, rsrc::ThisMachine().machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64, 2); }},
    {"an executable, not a shared object", [](Bytes& b) { Put(b, 16, ET_EXEC, 2); }},
    {"program headers past the end", [](Bytes& b) { Put(b, 32, b.size() + 64, 8); }},
    {"a loaded segment past the end",
     [](Bytes& b) { Put(b, SegmentHeader(PT_LOAD) + 32, b.size() * 2, 8); }},
    {"a read-only-after-relocation segment 2^63 bytes long",
     [](Bytes& b) { Put(b, SegmentHeader(PT_GNU_RELRO) + 40, 1ull << 63, 8); }},
    {"a read-only-after-relocation segment outside what is loaded",
     [](Bytes& b) { Put(b, SegmentHeader(PT_GNU_RELRO) + 16, 0x40000000, 8); }},
    {"a dynamic segment outside what is loaded",
     [](Bytes& b) { Put(b, SegmentHeader(PT_DYNAMIC) + 16, 0x40000000, 8); }},
    {"a string table far away", [](Bytes& b) { Put(b, DynamicEntry(b, DT_STRTAB) + 8, 0x7fff0000, 8); }},
    {"a needed library's name outside the string table",
     [](Bytes& b) { Put(b, DynamicEntry(b, DT_NEEDED) + 8, 0x7fffffff, 8); }},
    {"a relocation that writes far away",
     [](Bytes& b) { Put(b, Section(SHT_RELA).offset, 0x40000000, 8); }},
    {"a relocation naming a symbol that does not exist",
     [](Bytes& b) { Put(b, Section(SHT_RELA).offset + 8 + 4, 0x00ffffff, 4); }},
    {"a symbol version that is not defined",
     [](Bytes& b) { Put(b, Section(SHT_GNU_versym).offset + 2, 0x7ff0, 2); }},
    {"a hash bucket past the symbols",
     [](Bytes& b) {
         // The GNU hash table starts with four 4-byte words, the third being the number of 8-byte
         // Bloom filter words. The buckets follow the filter: with 2 filter words the first bucket
         // is at 16 + 2 * 8 = 32.
         const uint64_t at = Section(SHT_GNU_HASH).offset;
         Put(b, at + 16 + Get(b, at + 8, 4) * 8, 0x00ffffff, 4);
     }},
};

TEST(Modules, DamagedOnesAreRefusedBeforeTheyAreMapped)
{
    // Copies in an add-ons folder beside lib/, as built, so that the
    // undamaged one finds its libraries.
    Folder f;
    ASSERT_EQ(mkdir((f / "add-ons").c_str(), 0755), 0);
    ASSERT_EQ(symlink((kBuild + "/lib").c_str(), (f / "lib").c_str()), 0);
    const std::string copy = f / "add-ons/Quorvels";
    auto run = [&](const Bytes& bytes) {
        WriteFile(copy, std::string(bytes.begin(), bytes.end()));
        return RunProgram({kHost, "--headless", "--size", "8x8", "--frames", "1", copy});
    };
    // The control run: without it a folder set up wrongly would make every damaged copy fail too,
    // and the refusals would prove nothing.
    Outcome whole = run(AddOn());
    ASSERT_EQ(whole.status, 0) << "the undamaged copy: " << whole.err;

    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // Damages are applied to a new copy each time, so they never add up and a failure belongs
        // to the one named in the trace.
        Bytes bytes = AddOn();
        d.apply(bytes);
        Outcome r = run(bytes);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.rfind("saverhost: cannot load module " + copy + ": offset ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// --- RUNPATH ---------------------------------------------------------------

void CollectElfFiles(const std::string& folder, std::vector<std::string>* out)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // Following these two would recurse without end.
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        // lstat leaves links as links, so they are neither entered nor collected: a library with
        // several linked names is listed once, and a link to a parent folder cannot cause a loop.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        // The literal is in two parts because E is a hex digit and would otherwise be read as part
        // of the \x7f escape.
        if (S_ISDIR(info.st_mode))
            CollectElfFiles(path, out);
        else if (S_ISREG(info.st_mode) && ReadFile(path).rfind("\x7f" "ELF", 0) == 0)
            out->push_back(path);
    }
    closedir(dir);
}

// Entries that are empty or relative to the working directory, as "path: entry".
std::vector<std::string> BadRunpaths(const std::vector<std::string>& files)
{
    std::vector<std::string> bad;
    for (const std::string& path : files) {
        const std::string text = ReadFile(path);
        const auto* data = reinterpret_cast<const uint8_t*>(text.data());
        rsrc::DynamicInfo info;
        try {
            rsrc::ElfImage image = rsrc::ParseElf(data, text.size());
            info = rsrc::ReadDynamic(data, text.size(), image);
        } catch (const rsrc::FormatError&) {
            continue;  // object files and the like
        }
        for (const std::string& runpath : info.runpath) {
            // Splits at colons and keeps empty pieces: "/opt/lib::$ORIGIN/../lib" gives
            // "/opt/lib", "" and "$ORIGIN/../lib", and the middle one is reported. A trailing
            // colon gives an empty last entry too.
            size_t from = 0;
            for (;;) {
                size_t colon = runpath.find(':', from);
                std::string entry = runpath.substr(from, colon - from);
                // $ORIGIN counts only as a whole path component, so "$ORIGINAL/lib" is still
                // reported.
                const bool origin = entry == "$ORIGIN" || entry.rfind("$ORIGIN/", 0) == 0 ||
                                    entry == "${ORIGIN}" || entry.rfind("${ORIGIN}/", 0) == 0;
                if (!origin && entry.rfind("/", 0) != 0)
                    bad.push_back(path + ": '" + entry + "' in '" + runpath + "'");
                if (colon == std::string::npos)
                    break;
                from = colon + 1;
            }
        }
    }
    return bad;
}

TEST(Runpath, NoEntryMeansTheCurrentFolderBuiltOrInstalled)
{
    std::vector<std::string> built;
    for (const char* folder : {"/bin", "/lib", "/add-ons"})
        CollectElfFiles(kBuild + folder, &built);
    // An empty list would have no bad entries either, so a minimum count shows that there was
    // something to check.
    ASSERT_GE(built.size(), 6u);
    EXPECT_EQ(BadRunpaths(built), std::vector<std::string>{});

    Folder prefix;
    // CMake can rewrite run paths while installing, so the installed files are checked apart from
    // the built ones.
    Outcome install = RunProgram({QUORVELS_CMAKE, "--install", kBuild, "--prefix", prefix.Path()});
    ASSERT_EQ(install.status, 0) << install.err;
    std::vector<std::string> installed;
    CollectElfFiles(prefix.Path(), &installed);
    ASSERT_GE(installed.size(), 7u);
    EXPECT_EQ(BadRunpaths(installed), std::vector<std::string>{});
}

// What the empty entries let in: libraries planted where the host is run from.
TEST(Runpath, LibrariesInTheCurrentFolderAreNotLoaded)
{
    Folder here;
    // These are text, not ELF, so a loader that picked one up would stop with an error; status 0
    // and an empty standard error show that none was used.
    for (const char* name : {"libXpresent.so.1", "libX11.so.6", "libcairo.so.2", "libbe.so"})
        WriteFile(here / name, "not a library\n");
    How how;
    how.directory = here.Path();
    Outcome r = RunProgram({kHost, "--headless", "--size", "8x8", "--frames", "1"}, how);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace

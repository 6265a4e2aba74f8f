/*
 * Reads ELF files of either class and byte order from a buffer of bytes, and checks that a module
 * is one the dynamic loader can map and use. ParseElf turns the headers into an ElfImage;
 * ReadDynamic, SymbolBytes and SectionName then need that image together with the bytes it came
 * from, while CheckLoadable parses for itself. ElfHeadersEnd comes before them when only the start
 * of a file has been read, and says how much more the headers need. A fault leaves as a
 * FormatError carrying its file offset, except that SectionName turns one into an empty name. No
 * state is kept between calls.
 */
#include "tools/Elf.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace rsrc {

namespace {

// The size of the ELF header in each class, and so the least e_ehsize accepted for it.
constexpr uint64_t kEhdr32 = 52;
constexpr uint64_t kEhdr64 = 64;
// Bounds e_ehsize, which ParseElf uses as the first value of the image's end and as the lowest
// offset a table or section may have.
constexpr uint64_t kMaxEhsize = 96;
// Caps what SymbolBytes allocates. The size of a section without file contents is not checked
// against the file, so the file's length alone would not bound it.
constexpr uint64_t kMaxSymbolBytes = 4096;

// Reads a NUL-terminated string at offset inside a string table section.
std::string TableString(const Reader& file, const ElfImage& image, uint32_t table,
                        uint64_t offset, uint64_t refAt, const char* what)
{
    // The table index comes from the file, so its range is checked before its type is read. refAt
    // is where the reference was made: a bad reference is reported there, not at the table.
    if (table >= image.sections.size() || image.sections[table].type != SHT_STRTAB)
        file.Fail(refAt, std::string(what) + ": string table section " + Num(table) +
                             " does not exist or is not a string table");
    const ElfSection& s = image.sections[table];
    if (offset >= s.size)
        file.Fail(refAt, std::string(what) + ": string offset " + Num(offset) +
                             " is outside its table (" + Num(s.size) + " bytes)");
    // Span proves the whole table is present, so the search below stays inside it: offset 7 in a
    // table of 10 bytes searches 3 bytes.
    const uint8_t* base = file.Span(s.offset, s.size, "string table");
    const void* nul = std::memchr(base + offset, 0, s.size - offset);
    if (nul == nullptr)
        file.Fail(s.offset + offset, std::string(what) + ": string runs past the end of its table");
    return std::string(reinterpret_cast<const char*>(base + offset),
                       static_cast<const uint8_t*>(nul) - (base + offset));
}

// A table of program or section headers lies after the ELF header and inside
// the file, with entries no smaller than the standard ones. offsetAt and
// entrySizeAt are where the header keeps the table's offset and entry size.
void CheckTable(const Reader& f, uint64_t size, const char* kind, uint64_t offset,
                uint64_t entrySize, uint64_t count, uint64_t minEntry, uint64_t ehsize,
                uint64_t offsetAt, uint64_t entrySizeAt)
{
    const std::string name(kind);
    // An offset equal to size passes here, but then only a table of no bytes passes the Fits test
    // below.
    if (offset < ehsize || offset > size)
        f.Fail(offsetAt, name + " table offset " + Num(offset) + " is outside the file (" +
                             Num(size) + " bytes) or inside the ELF header");
    // Larger entries are accepted, so callers must step by entrySize and not by the size of the
    // structure.
    if (entrySize < minEntry)
        f.Fail(entrySizeAt, name + " size " + Num(entrySize) + " is less than " + Num(minEntry));
    // Both factors are read from 16-bit header fields, so the 64-bit product cannot overflow.
    if (!Fits(offset, entrySize * count, size))
        f.Fail(offset, name + " table (" + Num(count) + " x " + Num(entrySize) +
                           " bytes) runs past the end of the file (" + Num(size) + " bytes)");
}

}  // namespace

bool LooksLikeElf(const uint8_t* data, uint64_t size)
{
    // The length test must come first: memcmp reads SELFMAG (4) bytes.
    return size >= 4 && std::memcmp(data, ELFMAG, SELFMAG) == 0;
}

// For a file wholly in memory, where the bytes held and the file's size are the same.
ElfImage ParseElf(const uint8_t* data, uint64_t size)
{
    return ParseElf(data, size, size);
}

// How many bytes from the start of the file ParseElf needs for the header and its tables; data
// holds the first have bytes of a file of size bytes. It takes two rounds: with less than a header
// it answers 64 (or size, if smaller), and with that much it answers the furthest table end. A
// 64-bit file with 3 program headers of 56 bytes at 64 and 10 section headers of 64 bytes at 1000
// gives max(232, 1640) = 1640.
uint64_t ElfHeadersEnd(const uint8_t* data, uint64_t have, uint64_t size)
{
    const uint64_t header = std::min<uint64_t>(size, kEhdr64);
    if (have < header)
        return header;
    // An unknown class or byte order leaves the tables unreadable; the header's bytes are enough
    // for ParseElf to refuse the file with a reason. The length test guards the reads of data
    // after it.
    if (header < EI_NIDENT || (data[EI_CLASS] != ELFCLASS32 && data[EI_CLASS] != ELFCLASS64) ||
        (data[EI_DATA] != ELFDATA2LSB && data[EI_DATA] != ELFDATA2MSB))
        return header;
    const bool w = data[EI_CLASS] == ELFCLASS64;
    if (header < (w ? kEhdr64 : kEhdr32))
        return header;
    Reader f(data, header, data[EI_DATA] == ELFDATA2LSB ? Endian::Little : Endian::Big);
    // Where e_ehsize lies. The 16-bit fields after it follow in the same order in both classes: +2
    // e_phentsize, +4 e_phnum, +6 e_shentsize, +8 e_shnum, +10 e_shstrndx.
    const uint64_t at = w ? 52 : 40;
    uint64_t end = header;
    // A table past the end is refused before it is read.
    auto table = [&](uint64_t offset, uint64_t entrySize, uint64_t count) {
        // Offset 0 means the file has no such table.
        if (offset != 0 && Fits(offset, entrySize * count, size))
            end = std::max(end, offset + entrySize * count);
    };
    const uint64_t phnum = f.U16(at + 4, "e_phnum");
    // PN_XNUM marks a count kept elsewhere, so it must not be multiplied as if it were one;
    // ParseElf refuses it from the header alone.
    if (phnum != PN_XNUM)
        table(w ? f.U64(32, "e_phoff") : f.U32(28, "e_phoff"), f.U16(at + 2, "e_phentsize"), phnum);
    table(w ? f.U64(40, "e_shoff") : f.U32(32, "e_shoff"), f.U16(at + 6, "e_shentsize"),
          f.U16(at + 8, "e_shnum"));
    return end;
}

// data holds only the first have bytes of a file of size bytes. Reads are bounded by have, while
// the ranges the headers describe are checked against size, so the contents of segments and
// sections need not be in memory.
ElfImage ParseElf(const uint8_t* data, uint64_t have, uint64_t size)
{
    // The identification is read a byte at a time, so this reader's byte order has no effect; f
    // replaces it once the file's own order is known.
    Reader id(data, have, Endian::Little);
    if (!LooksLikeElf(data, have))
        id.Fail(0, "not an ELF file (starts with " + HexBytes(data, have, 4) + ")");
    if (size < EI_NIDENT)
        id.Fail(size, "ELF identification truncated: the file has " + Num(size) + " bytes");

    ElfImage image;
    uint8_t elfClass = id.U8(EI_CLASS, "EI_CLASS");
    uint8_t elfData = id.U8(EI_DATA, "EI_DATA");
    if (elfClass != ELFCLASS32 && elfClass != ELFCLASS64)
        id.Fail(EI_CLASS, "unknown ELF class " + Num(elfClass) + " (expected 1 or 2)");
    if (elfData != ELFDATA2LSB && elfData != ELFDATA2MSB)
        id.Fail(EI_DATA, "unknown ELF byte order " + Num(elfData) + " (expected 1 or 2)");
    const uint8_t version = id.U8(EI_VERSION, "EI_VERSION");
    if (version != EV_CURRENT)
        id.Fail(EI_VERSION, "unknown ELF version " + Num(version) + " (expected 1)");
    image.is64 = elfClass == ELFCLASS64;
    image.endian = elfData == ELFDATA2LSB ? Endian::Little : Endian::Big;
    Reader f(data, have, image.endian);

    const bool w = image.is64;
    const uint64_t minEhsize = w ? kEhdr64 : kEhdr32;
    if (size < minEhsize)
        f.Fail(size, "ELF header truncated: the file has " + Num(size) + " bytes, the header needs " +
                         Num(minEhsize));
    // e_type and e_machine lie at the same offsets in both classes. The address-sized fields after
    // them do not, hence the pairs of offsets from here on.
    image.fileType = f.U16(16, "e_type");
    image.machine = f.U16(18, "e_machine");
    uint64_t phoff = w ? f.U64(32, "e_phoff") : f.U32(28, "e_phoff");
    uint64_t shoff = w ? f.U64(40, "e_shoff") : f.U32(32, "e_shoff");
    const uint64_t at = w ? 52 : 40;
    uint64_t ehsize = f.U16(at, "e_ehsize");
    uint64_t phentsize = f.U16(at + 2, "e_phentsize");
    uint64_t phnum = f.U16(at + 4, "e_phnum");
    uint64_t shentsize = f.U16(at + 6, "e_shentsize");
    uint64_t shnum = f.U16(at + 8, "e_shnum");
    image.shstrndx = f.U16(at + 10, "e_shstrndx");

    if (ehsize < minEhsize || ehsize > kMaxEhsize)
        f.Fail(at, "ELF header size " + Num(ehsize) + " is outside " + Num(minEhsize) + "..." +
                       Num(kMaxEhsize));
    // Grows to the furthest byte used by the header, a table, a segment or a section; the
    // resources start after it.
    uint64_t end = ehsize;

    // Offset 0 means no program headers, and e_phnum is then not looked at.
    if (phoff != 0) {
        const uint64_t minEntry = w ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
        if (phnum == PN_XNUM)
            f.Fail(at + 4, "extended program header count (e_phnum 0xffff) is not supported");
        CheckTable(f, size, "program header", phoff, phentsize, phnum, minEntry, ehsize, w ? 32 : 28,
                   at + 2);
        end = std::max(end, phoff + phentsize * phnum);
        // The 64-bit entry keeps p_flags straight after p_type, the 32-bit one near its end, so
        // the offsets of one class are not simply twice those of the other.
        for (uint64_t i = 0; i < phnum; i++) {
            uint64_t p = phoff + i * phentsize;
            ElfSegment s;
            s.type = f.U32(p, "p_type");
            s.offset = w ? f.U64(p + 8, "p_offset") : f.U32(p + 4, "p_offset");
            s.vaddr = w ? f.U64(p + 16, "p_vaddr") : f.U32(p + 8, "p_vaddr");
            s.fileSize = w ? f.U64(p + 32, "p_filesz") : f.U32(p + 16, "p_filesz");
            s.memSize = w ? f.U64(p + 40, "p_memsz") : f.U32(p + 20, "p_memsz");
            s.headerOffset = p;
            s.align = w ? f.U64(p + 48, "p_align") : f.U32(p + 28, "p_align");
            // The other fields of a PT_NULL entry have no meaning, so they are neither checked nor
            // allowed to move end.
            if (s.type != PT_NULL) {
                if (!Fits(s.offset, s.fileSize, size))
                    f.Fail(p, "program header " + Num(i) + ": segment at " + Num(s.offset) + ", " +
                                  Num(s.fileSize) + " bytes, runs past the end of the file (" +
                                  Num(size) + " bytes)");
                end = std::max(end, s.offset + s.fileSize);
            }
            // Unused entries are kept as well, so an index here is the index in the file's table.
            image.segments.push_back(s);
        }
        // The loader makes this range read-only after relocating: outside
        // what it maps, that write-protects memory the module does not own.
        // Every reader says so, not only the loader.
        for (const ElfSegment& relro : image.segments) {
            if (relro.type != PT_GNU_RELRO)
                continue;
            bool held = false;
            for (const ElfSegment& s : image.segments) {
                // The address test comes first so that the subtraction cannot wrap. The range must
                // fit in one segment: with a load at 0x1000 of 0x2000 bytes, 0x200 bytes at 0x2e00
                // just fit (0x1e00 + 0x200 = 0x2000) and 0x201 do not.
                if (s.type == PT_LOAD && relro.vaddr >= s.vaddr &&
                    Fits(relro.vaddr - s.vaddr, relro.memSize, s.memSize))
                    held = true;
            }
            if (!held)
                f.Fail(relro.headerOffset, "read-only-after-relocation segment at address " +
                                               Hex(relro.vaddr) + ", " + Num(relro.memSize) +
                                               " bytes, lies outside the loaded segments");
        }
    }

    if (shoff != 0) {
        const uint64_t minEntry = w ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
        // With a table present, a count of 0 means the real count is kept in the first section
        // header, a form refused here.
        if (shnum == 0)
            f.Fail(at + 8, "extended section count (e_shnum 0) is not supported");
        CheckTable(f, size, "section header", shoff, shentsize, shnum, minEntry, ehsize, w ? 40 : 32,
                   at + 6);
        end = std::max(end, shoff + shentsize * shnum);
        for (uint64_t i = 0; i < shnum; i++) {
            uint64_t p = shoff + i * shentsize;
            ElfSection s;
            s.headerOffset = p;
            s.name = f.U32(p, "sh_name");
            s.type = f.U32(p + 4, "sh_type");
            s.addr = w ? f.U64(p + 16, "sh_addr") : f.U32(p + 12, "sh_addr");
            s.offset = w ? f.U64(p + 24, "sh_offset") : f.U32(p + 16, "sh_offset");
            s.size = w ? f.U64(p + 32, "sh_size") : f.U32(p + 20, "sh_size");
            // For symbol and dynamic sections this is the index of the string table their names
            // are in; it is not checked until TableString uses it.
            s.link = f.U32(p + (w ? 40 : 24), "sh_link");
            s.entrySize = w ? f.U64(p + 56, "sh_entsize") : f.U32(p + 36, "sh_entsize");
            // An SHT_NOBITS section takes up memory but no file bytes, so its offset and size say
            // nothing about the file and must not move end.
            if (s.type != SHT_NULL && s.type != SHT_NOBITS) {
                if (s.offset < ehsize || !Fits(s.offset, s.size, size))
                    f.Fail(p, "section " + Num(i) + ": contents at " + Num(s.offset) + ", " +
                                  Num(s.size) + " bytes, lie outside the file (" + Num(size) +
                                  " bytes) or inside the ELF header");
                end = std::max(end, s.offset + s.size);
            }
            // Each section is kept, whatever its type: sh_link, st_shndx and e_shstrndx are
            // indexes into the file's table and must work unchanged on this one.
            image.sections.push_back(s);
        }
    }

    // A 64-bit file aligns its resources to 8; a 32-bit one to its largest segment alignment, but
    // at least 32. With a p_align of 4096 and an end of 5000, resources start at 8192; in a 64-bit
    // file an end of 5001 gives 5008.
    if (w) {
        image.alignment = 8;
    } else {
        uint64_t align = 32;
        for (const ElfSegment& s : image.segments) {
            if (s.type != PT_NULL)
                align = std::max(align, s.align);
        }
        // The alignment comes from the file, so it is bounded before AlignUp adds it to end.
        if (align > kMaxResourceAlignment)
            f.Fail(phoff, "segment alignment " + Num(align) + " is more than 10 MiB");
        image.alignment = align;
    }
    image.end = end;
    image.resourceStart = AlignUp(end, image.alignment);
    return image;
}

// Finds its tables through the section headers, not the program headers: a file without sections
// gives an empty result. Only the first dynamic section and the first dynamic symbol section are
// used, and each takes its names from the string table its own sh_link names.
DynamicInfo ReadDynamic(const uint8_t* data, uint64_t size, const ElfImage& image)
{
    Reader f(data, size, image.endian);
    const bool w = image.is64;
    DynamicInfo info;

    for (const ElfSection& s : image.sections) {
        if (s.type != SHT_DYNAMIC)
            continue;
        info.hasDynamic = true;
        const uint64_t entry = w ? sizeof(Elf64_Dyn) : sizeof(Elf32_Dyn);
        // An entry size of 0 is taken as the standard one here; the symbol table below must state
        // its size exactly.
        if (s.entrySize != 0 && s.entrySize != entry)
            f.Fail(s.headerOffset, "dynamic section entry size " + Num(s.entrySize) + ", expected " +
                                       Num(entry));
        // Stops at DT_NULL or the last whole entry; a partial one at the end is not read. The sums
        // cannot wrap, because ParseElf has checked that the section lies inside the file.
        for (uint64_t at = s.offset; at + entry <= s.offset + s.size; at += entry) {
            uint64_t tag = w ? f.U64(at, "d_tag") : f.U32(at, "d_tag");
            uint64_t value = w ? f.U64(at + 8, "d_val") : f.U32(at + 4, "d_val");
            if (tag == DT_NULL)
                break;
            if (tag == DT_NEEDED) {
                info.needed.push_back(TableString(f, image, s.link, value, at, "DT_NEEDED"));
            } else if (tag == DT_SONAME) {
                info.hasSoname = true;
                info.soname = TableString(f, image, s.link, value, at, "DT_SONAME");
            } else if (tag == DT_RUNPATH || tag == DT_RPATH) {
                // Both kinds of search path go into one list in table order, so a caller cannot
                // tell them apart.
                info.runpath.push_back(TableString(f, image, s.link, value, at, "DT_RUNPATH"));
            }
        }
        break;
    }

    for (const ElfSection& s : image.sections) {
        if (s.type != SHT_DYNSYM)
            continue;
        const uint64_t entry = w ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
        if (s.entrySize != entry)
            f.Fail(s.headerOffset, "dynamic symbol entry size " + Num(s.entrySize) + ", expected " +
                                       Num(entry));
        // Entry 0 is the reserved null symbol.
        for (uint64_t at = s.offset + entry; at + entry <= s.offset + s.size; at += entry) {
            ElfSymbol sym;
            uint32_t name = f.U32(at, "st_name");
            // The 64-bit symbol puts st_info, st_other and st_shndx before the value and size, the
            // 32-bit one after them.
            uint8_t infoByte = w ? f.U8(at + 4, "st_info") : f.U8(at + 12, "st_info");
            uint8_t other = w ? f.U8(at + 5, "st_other") : f.U8(at + 13, "st_other");
            sym.section = w ? f.U16(at + 6, "st_shndx") : f.U16(at + 14, "st_shndx");
            sym.value = w ? f.U64(at + 8, "st_value") : f.U32(at + 4, "st_value");
            sym.size = w ? f.U64(at + 16, "st_size") : f.U32(at + 8, "st_size");
            // One byte packs both: 0x12 is type 2 (a function) with binding 1 (global).
            sym.type = infoByte & 0xf;
            sym.binding = infoByte >> 4;
            sym.visibility = other & 0x3;
            // Undefined symbols are what the module imports. They are only counted, before binding
            // or visibility is considered, and their names are not read.
            if (sym.section == SHN_UNDEF) {
                info.importCount++;
                continue;
            }
            // An export is what another module can bind to: defined, not local, and neither hidden
            // nor internal. The name is looked up after this filter, so a bad name on a skipped
            // symbol is not a fault here.
            bool global = sym.binding == STB_GLOBAL || sym.binding == STB_WEAK ||
                          sym.binding == STB_GNU_UNIQUE;
            bool visible = sym.visibility == STV_DEFAULT || sym.visibility == STV_PROTECTED;
            if (!global || !visible || sym.type == STT_SECTION || sym.type == STT_FILE)
                continue;
            sym.name = TableString(f, image, s.link, name, at, "dynamic symbol name");
            info.exports.push_back(sym);
        }
        break;
    }
    return info;
}

// Copies a symbol's initial value out of the file, turning its address into an offset through its
// section. With a section at address 0x3000 and file offset 0x2000, a 4-byte symbol at 0x3010 is
// read from 0x2010.
Bytes SymbolBytes(const uint8_t* data, uint64_t size, const ElfImage& image,
                  const ElfSymbol& symbol)
{
    Reader f(data, size, image.endian);
    // Indexes from SHN_LORESERVE up are special markers, such as the one for absolute values, and
    // name no section to read from.
    if (symbol.section == SHN_UNDEF || symbol.section >= SHN_LORESERVE ||
        symbol.section >= image.sections.size())
        f.Fail(0, "symbol " + symbol.name + " has no section holding its value");
    const ElfSection& s = image.sections[symbol.section];
    if (symbol.value < s.addr || !Fits(symbol.value - s.addr, symbol.size, s.size))
        f.Fail(s.headerOffset, "symbol " + symbol.name + " lies outside its section");
    if (symbol.size > kMaxSymbolBytes)
        f.Fail(s.headerOffset, "symbol " + symbol.name + " is too large to read (" +
                                   Num(symbol.size) + " bytes)");
    // Such a section is zero when loaded and has no bytes in the file to copy.
    if (s.type == SHT_NOBITS)
        return Bytes(symbol.size, 0);
    const uint8_t* p = f.Span(s.offset + (symbol.value - s.addr), symbol.size, "symbol value");
    return Bytes(p, p + symbol.size);
}

// Describes the machine this code was built for, in the form CheckLoadable compares against.
// Building for a processor not listed stops with an error, so machine cannot be left unset.
ElfMachine ThisMachine()
{
    ElfMachine m;
    m.is64 = sizeof(void*) == 8;
    m.endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? Endian::Big : Endian::Little;
#if defined(__x86_64__)
    m.machine = EM_X86_64;
#elif defined(__i386__)
    m.machine = EM_386;
#elif defined(__aarch64__)
    m.machine = EM_AARCH64;
#elif defined(__arm__)
    m.machine = EM_ARM;
#elif defined(__powerpc64__)
    // This code serves both byte orders, and EM_RISCV below both word sizes; endian and is64 tell
    // them apart.
    m.machine = EM_PPC64;
#elif defined(__riscv)
    m.machine = EM_RISCV;
#else
#error "name this machine's ELF code"
#endif
    return m;
}

namespace {

// The loaded segments of a module, as the loader will map them.
class LoadMap {
public:
    // Keeps the PT_LOAD segments and insists that they ascend without overlapping, so that an
    // address within a segment belongs to no other.
    LoadMap(const Reader& file, const ElfImage& image) : fFile(file)
    {
        for (const ElfSegment& s : image.segments) {
            if (s.type != PT_LOAD)
                continue;
            if (s.fileSize > s.memSize)
                file.Fail(s.headerOffset, "loaded segment has more bytes in the file (" +
                                              Num(s.fileSize) + ") than in memory (" +
                                              Num(s.memSize) + ")");
            // Must come before the segment is kept: a sum that wrapped to a small number would let
            // the next segment pass the overlap test below.
            if (s.vaddr + s.memSize < s.vaddr)
                file.Fail(s.headerOffset, "loaded segment wraps around the address space");
            // Comparing with the last one kept is enough, since those before it are already in
            // order.
            if (!fLoads.empty() && s.vaddr < fLoads.back().vaddr + fLoads.back().memSize)
                file.Fail(s.headerOffset, "loaded segments overlap or are out of address order");
            fLoads.push_back(s);
        }
        if (fLoads.empty())
            file.Fail(0, "no loadable segment");
    }

    // The segment holding [address, address + size) in memory, or null.
    const ElfSegment* Holding(uint64_t address, uint64_t size, bool inFile) const
    {
        for (const ElfSegment& s : fLoads) {
            // Memory past fileSize is filled with zeros by the loader. With 0x100 bytes in the
            // file and 0x300 in memory at 0x1000, address 0x1200 is held in memory but not in the
            // file.
            const uint64_t extent = inFile ? s.fileSize : s.memSize;
            // The whole range must lie in this one segment; a range that crosses into the next is
            // not held, even if the two touch.
            if (address >= s.vaddr && Fits(address - s.vaddr, size, extent))
                return &s;
        }
        return nullptr;
    }

    // For ranges the loader may find zero-filled, such as relocation targets; what is read from
    // data here must go through FileOffset instead.
    void NeedMemory(uint64_t address, uint64_t size, uint64_t at, const char* what) const
    {
        if (Holding(address, size, false) == nullptr)
            fFile.Fail(at, std::string(what) + " at address " + Hex(address) + ", " + Num(size) +
                               " bytes, lies outside the loaded segments");
    }

    // The file offset of [address, address + size), which must come from the file.
    uint64_t FileOffset(uint64_t address, uint64_t size, uint64_t at, const char* what) const
    {
        const ElfSegment* s = Holding(address, size, true);
        if (s == nullptr)
            fFile.Fail(at, std::string(what) + " at address " + Hex(address) + ", " + Num(size) +
                               " bytes, does not lie in what the file loads");
        // A segment at file offset 0x1000 and address 0x2000 puts address 0x2040 at 0x1040.
        // ParseElf has checked that the segment's bytes lie in the file, so the caller may read
        // the whole range from data.
        return s->offset + (address - s->vaddr);
    }

private:
    // Held by reference: the reader must outlive the map.
    const Reader& fFile;
    std::vector<ElfSegment> fLoads;
};

// The dynamic entries CheckLoadable needs, gathered before any is used because they may come in
// any order. Tags below DT_NUM index the arrays; the GNU hash and version tags are far larger
// numbers and have fields of their own.
struct DynamicTable {
    // Stays 0 for a tag that is absent, so a table whose length entry is missing counts as empty.
    uint64_t value[DT_NUM] = {};
    bool has[DT_NUM] = {};
    uint64_t at[DT_NUM] = {};  // where each entry is, for messages
    std::vector<std::pair<uint64_t, uint64_t>> strings;  // (value, at) of name entries
    uint64_t gnuHash = 0, verSym = 0, verNeed = 0, verNeedNum = 0, verDef = 0, verDefNum = 0;
    uint64_t relr = 0, relrSize = 0;
    bool hasGnuHash = false, hasVerSym = false, hasVerNeed = false, hasVerDef = false, hasRelr = false;
};

}  // namespace

// Checks, from the file alone, what the loader would take on trust when mapping the module, and
// throws at the first fault. The order matters: the segment map comes before any address is turned
// into an offset, the string table's size before names, the symbol count before relocations, and
// the version records before the symbols' versions.
void CheckLoadable(const uint8_t* data, uint64_t size, const ElfMachine& machine)
{
    const ElfImage image = ParseElf(data, size);
    Reader f(data, size, image.endian);
    const bool w = image.is64;
    if (image.is64 != machine.is64)
        f.Fail(EI_CLASS, std::string("a ") + (w ? "64" : "32") + "-bit module; this host loads " +
                             (machine.is64 ? "64" : "32") + "-bit modules");
    if (image.endian != machine.endian)
        f.Fail(EI_DATA, "a module of the other byte order");
    if (image.machine != machine.machine)
        f.Fail(18, "a module for machine " + Num(image.machine) + "; this host is machine " +
                       Num(machine.machine));
    if (image.fileType != ET_DYN)
        f.Fail(16, "ELF type " + Num(image.fileType) + " is not a shared object");
    // ParseElf lets larger entries through; a module to be loaded must have exactly the standard
    // size.
    const uint64_t phentsize = f.U16(w ? 54 : 42, "e_phentsize");
    if (phentsize != (w ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr)))
        f.Fail(w ? 54 : 42, "program header size " + Num(phentsize) + " is not the standard one");

    const LoadMap loads(f, image);
    // Points into image.segments, which does not change after this.
    const ElfSegment* dynamic = nullptr;
    for (const ElfSegment& s : image.segments) {
        // Made read-only once relocated, from the header's figures alone.
        if (s.type == PT_GNU_RELRO)
            loads.NeedMemory(s.vaddr, s.memSize, s.headerOffset, "read-only-after-relocation segment");
        if (s.type == PT_DYNAMIC) {
            if (dynamic != nullptr)
                f.Fail(s.headerOffset, "a second dynamic segment");
            dynamic = &s;
        }
    }
    if (dynamic == nullptr)
        f.Fail(0, "no dynamic segment");
    // The loader reads the table from memory: there it must be what the file holds.
    if (loads.FileOffset(dynamic->vaddr, dynamic->fileSize, dynamic->headerOffset,
                         "dynamic segment") != dynamic->offset)
        f.Fail(dynamic->headerOffset, "dynamic segment's file offset does not match its address");

    const uint64_t entry = w ? sizeof(Elf64_Dyn) : sizeof(Elf32_Dyn);
    DynamicTable t;
    bool ended = false;
    // Only the segment's bytes in the file are searched, so the end entry must be among them.
    for (uint64_t at = dynamic->offset; at + entry <= dynamic->offset + dynamic->fileSize;
         at += entry) {
        const uint64_t tag = w ? f.U64(at, "d_tag") : f.U32(at, "d_tag");
        const uint64_t value = w ? f.U64(at + 8, "d_val") : f.U32(at + 4, "d_val");
        if (tag == DT_NULL) {
            ended = true;
            break;
        }
        // When a tag is repeated the last one counts, though each name is still checked through
        // strings.
        if (tag < DT_NUM) {
            t.value[tag] = value;
            t.has[tag] = true;
            t.at[tag] = at;
        }
        // Names are set aside because the string table's address and size may come later in the
        // table.
        if (tag == DT_NEEDED || tag == DT_SONAME || tag == DT_RUNPATH || tag == DT_RPATH)
            t.strings.push_back({value, at});
        if (tag == DT_GNU_HASH) { t.gnuHash = value; t.hasGnuHash = true; }
        if (tag == DT_VERSYM) { t.verSym = value; t.hasVerSym = true; }
        if (tag == DT_VERNEED) { t.verNeed = value; t.hasVerNeed = true; }
        if (tag == DT_VERNEEDNUM) t.verNeedNum = value;
        if (tag == DT_VERDEF) { t.verDef = value; t.hasVerDef = true; }
        if (tag == DT_VERDEFNUM) t.verDefNum = value;
        // Compared by number, so this builds with an elf.h that lacks the names; own fields keep
        // it independent of whether DT_NUM covers them.
        if (tag == 36 /* DT_RELR */) { t.relr = value; t.hasRelr = true; }
        if (tag == 35 /* DT_RELRSZ */) t.relrSize = value;
    }
    // The loader walks the entries up to DT_NULL, with no count to stop it sooner.
    if (!ended)
        f.Fail(dynamic->offset, "dynamic table has no end entry");

    // Tables the loader reads whole: where they start and how long they are.
    if (!t.has[DT_STRTAB] || !t.has[DT_SYMTAB])
        f.Fail(dynamic->offset, "dynamic table names no string or symbol table");
    const uint64_t strtab = loads.FileOffset(t.value[DT_STRTAB], t.value[DT_STRSZ],
                                             t.at[DT_STRTAB], "dynamic string table");
    const uint64_t strsz = t.value[DT_STRSZ];
    for (const auto& [value, at] : t.strings) {
        // The range test must come first, or strsz - value would wrap and the search would run far
        // past the table.
        if (value >= strsz || std::memchr(data + strtab + value, 0, strsz - value) == nullptr)
            f.Fail(at, "dynamic entry's name at " + Num(value) +
                           " does not lie in the dynamic string table");
    }
    const struct {
        int address, size;
        const char* what;
    } ranges[] = {
        {DT_RELA, DT_RELASZ, "relocation table"},
        {DT_REL, DT_RELSZ, "relocation table"},
        {DT_JMPREL, DT_PLTRELSZ, "procedure linkage relocation table"},
        {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "initialiser array"},
        {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "finaliser array"},
        {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "pre-initialiser array"},
    };
    // Each address tag is paired with the tag holding its length in bytes. The relocation tables
    // are read below and must then lie in the file's bytes as well.
    for (const auto& r : ranges) {
        if (t.has[r.address])
            loads.NeedMemory(t.value[r.address], t.value[r.size], t.at[r.address], r.what);
    }
    if (t.hasRelr)
        loads.NeedMemory(t.relr, t.relrSize, dynamic->offset, "relative relocation table");
    // The dynamic table gives no length for these, so only the first byte is checked.
    for (int tag : {DT_HASH, DT_INIT, DT_FINI, DT_PLTGOT})
        if (t.has[tag])
            loads.NeedMemory(t.value[tag], 1, t.at[tag], "dynamic table address");
    // An absent table is passed as 0, which the loop skips.
    for (uint64_t address : {t.hasGnuHash ? t.gnuHash : 0, t.hasVerSym ? t.verSym : 0}) {
        if (address != 0)
            loads.NeedMemory(address, 1, dynamic->offset, "dynamic table address");
    }

    // Symbols: as many as the symbol table's section says, or up to the
    // string table when the file names no sections.
    const uint64_t symEntry = w ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
    uint64_t symbols = 0;
    for (const ElfSection& s : image.sections) {
        if (s.type == SHT_DYNSYM)
            symbols = s.size / symEntry;
    }
    // The address comes from the dynamic table, as the loader reads it, and only the count from
    // the section header; all the entries must be backed by the file.
    const uint64_t symtab = loads.FileOffset(t.value[DT_SYMTAB], symbols * symEntry,
                                             t.at[DT_SYMTAB], "dynamic symbol table");
    for (uint64_t i = 0; i < symbols; i++) {
        const uint32_t name = f.U32(symtab + i * symEntry, "st_name");
        if (name >= strsz)
            f.Fail(symtab + i * symEntry, "dynamic symbol " + Num(i) + "'s name at " + Num(name) +
                                              " does not lie in the dynamic string table");
    }

    // Every relocation writes inside the loaded segments and names a symbol that exists.
    const uint64_t relEntry = w ? (sizeof(Elf64_Rela)) : sizeof(Elf32_Rel);
    // Walks one relocation table; an absent one passes. address and sizeTag are tags, not values,
    // and rela says whether entries carry an addend and so are larger.
    auto relocations = [&](int address, int sizeTag, bool rela, const char* what) {
        if (!t.has[address])
            return;
        const uint64_t entrySize = rela ? relEntry : (w ? sizeof(Elf64_Rel) : sizeof(Elf32_Rel));
        const uint64_t bytes = t.value[sizeTag];
        const uint64_t at = loads.FileOffset(t.value[address], bytes, t.at[address], what);
        for (uint64_t p = at; p + entrySize <= at + bytes; p += entrySize) {
            const uint64_t offset = w ? f.U64(p, "r_offset") : f.U32(p, "r_offset");
            const uint64_t info = w ? f.U64(p + 8, "r_info") : f.U32(p + 4, "r_info");
            // The symbol index is the upper 32 bits in a 64-bit file and the upper 24 in a 32-bit
            // one: there 0x507 names symbol 5 with type 7.
            const uint64_t symbol = w ? info >> 32 : info >> 8;
            // Memory is enough here, since a relocation may well fill a variable in the
            // zero-filled part. The width checked is one address, whatever the relocation's type.
            loads.NeedMemory(offset, w ? 8 : 4, p, "relocation target");
            // Index 0 means the relocation uses no symbol.
            if (symbol != 0 && symbols != 0 && symbol >= symbols)
                f.Fail(p, "relocation names symbol " + Num(symbol) + " of " + Num(symbols));
        }
    };
    relocations(DT_RELA, DT_RELASZ, true, "relocation table");
    relocations(DT_REL, DT_RELSZ, false, "relocation table");
    // DT_PLTREL says which of the two forms this table has; anything but DT_REL, a missing entry
    // included, is read as the form with addends.
    relocations(DT_JMPREL, DT_PLTRELSZ, t.value[DT_PLTREL] != DT_REL, "procedure linkage relocation table");

    // Version needs and definitions: chains of records the loader walks.
    uint64_t lastVersion = 1;  // 0 and 1 mean local and global
    // Walks version needs or definitions, two layouts of the same shape: a list of records, each
    // leading to a list of smaller ones. It raises lastVersion to the highest index met, so both
    // calls must come before the symbols' versions are checked.
    auto chain = [&](bool present, uint64_t address, uint64_t count, bool need) {
        if (!present)
            return;
        const char* what = need ? "version needs" : "version definitions";
        const uint64_t record = need ? 16 : 20;
        // This proves only the first record. The others are reached through offsets in the file,
        // so each is tested against the file's size before it is read.
        uint64_t at = loads.FileOffset(address, record, dynamic->offset, what);
        for (uint64_t i = 0; i < count; i++) {
            if (!Fits(at, record, size))
                f.Fail(at, std::string(what) + " run past the end of the file");
            const uint16_t entries = f.U16(at + (need ? 2 : 6), "version count");
            if (!need)
                lastVersion = std::max<uint64_t>(lastVersion, f.U16(at + 4, "vd_ndx"));
            const uint32_t name = need ? f.U32(at + 4, "vn_file") : 0;
            const uint32_t aux = f.U32(at + (need ? 8 : 12), "version aux");
            const uint32_t next = f.U32(at + (need ? 12 : 16), "version next");
            if (need && name >= strsz)
                f.Fail(at, std::string(what) + ": a name outside the string table");
            // aux counts from the start of its record and auxNext from the entry holding it: a
            // record at 0x500 with aux 16 leads to 0x510, and an auxNext of 16 from there to
            // 0x520. Both are unsigned, so the walk only moves forward.
            uint64_t a = at + aux;
            for (uint16_t j = 0; j < entries; j++) {
                if (!Fits(a, need ? 16 : 8, size))
                    f.Fail(at, std::string(what) + " run past the end of the file");
                const uint32_t auxName = f.U32(a + (need ? 8 : 0), "version name");
                const uint32_t auxNext = f.U32(a + (need ? 12 : 4), "version next");
                // The top bit is a flag, not part of the index: 0x8003 is version 3.
                if (need)
                    lastVersion = std::max<uint64_t>(lastVersion, f.U16(a + 6, "vna_other") & 0x7fff);
                if (auxName >= strsz)
                    f.Fail(a, std::string(what) + ": a name outside the string table");
                // A zero link ends the list even when the count promises more; without this the
                // same entry would be read again.
                if (auxNext == 0)
                    break;
                a += auxNext;
            }
            if (next == 0)
                break;
            at += next;
        }
    };
    chain(t.hasVerNeed, t.verNeed, t.verNeedNum, true);
    chain(t.hasVerDef, t.verDef, t.verDefNum, false);
    // Each symbol's version names one of those.
    if (t.hasVerSym && symbols != 0) {
        // One 16-bit version for each symbol, in the order of the symbol table.
        const uint64_t at = loads.FileOffset(t.verSym, symbols * 2, dynamic->offset, "symbol versions");
        for (uint64_t i = 0; i < symbols; i++) {
            const uint16_t version = f.U16(at + 2 * i, "symbol version") & 0x7fff;
            // Compared with the highest index the chains gave. 0 and 1 pass even in a module with
            // no version records, because lastVersion starts at 1.
            if (version > lastVersion)
                f.Fail(at + 2 * i, "symbol " + Num(i) + " has version " + Num(version) +
                                       ", which is not defined");
        }
    }
    // The GNU hash table: buckets and chains lead to symbols that exist.
    if (t.hasGnuHash && symbols != 0) {
        // The bloom filter is made of address-sized words; buckets and chain entries are 4 bytes
        // in both classes.
        const uint64_t word = w ? 8 : 4;
        const uint64_t at = loads.FileOffset(t.gnuHash, 16, dynamic->offset, "GNU hash table");
        const uint64_t buckets = f.U32(at, "hash buckets");
        const uint64_t first = f.U32(at + 4, "hash symbol offset");
        const uint64_t bloom = f.U32(at + 8, "hash bloom size");
        // The bloom size must be a power of two: 8 & 7 is 0, but 6 & 5 is 4. Bounding both counts
        // by the file's size keeps the sums below from overflowing, and first <= symbols keeps
        // symbols - first from wrapping.
        if (buckets == 0 || bloom == 0 || (bloom & (bloom - 1)) != 0 || first > symbols ||
            buckets > size || bloom > size)
            f.Fail(at, "GNU hash table header is not sound");
        // The arrays follow the 16-byte header without gaps. In a 64-bit file with 2 bloom words
        // and 3 buckets, the buckets start at 32 and the chains at 44 from the table's start.
        const uint64_t bucketsAt = at + 16 + bloom * word;
        const uint64_t chainsAt = bucketsAt + buckets * 4;
        // Called for its check alone: it proves that header, filter, buckets and one chain entry
        // for each symbol from first on lie together in the file, which the reads below rely on.
        loads.FileOffset(t.gnuHash, 16 + bloom * word + buckets * 4 + (symbols - first) * 4,
                         dynamic->offset, "GNU hash table");
        uint64_t last = 0;
        for (uint64_t b = 0; b < buckets; b++) {
            const uint64_t start = f.U32(bucketsAt + 4 * b, "hash bucket");
            // 0 marks an empty bucket.
            if (start == 0)
                continue;
            // A start below first would make the chain index i - first wrap.
            if (start < first || start >= symbols)
                f.Fail(bucketsAt + 4 * b, "GNU hash bucket names symbol " + Num(start) + " of " +
                                             Num(symbols));
            last = std::max(last, start);
        }
        // Every chain ends by the end of the one that starts last, which
        // must end at a symbol that exists.
        if (last != 0) {
            // The low bit of a chain entry marks the last symbol of its chain. With first 1, 6
            // symbols and last 4, the entries for symbols 4 and 5 are tried; if neither has the
            // bit, i reaches 6 and the table is refused.
            uint64_t i = last;
            while (i < symbols && (f.U32(chainsAt + (i - first) * 4, "hash chain") & 1) == 0)
                i++;
            if (i >= symbols)
                f.Fail(chainsAt, "GNU hash chains run past the last symbol");
        }
    }
}

// Gives an empty string instead of failing when the index, the name table or the name itself is
// bad, so a caller cannot tell a fault from a section without a name.
std::string SectionName(const uint8_t* data, uint64_t size, const ElfImage& image,
                        uint16_t index)
{
    if (index >= image.sections.size() || image.shstrndx >= image.sections.size())
        return "";
    try {
        Reader f(data, size, image.endian);
        return TableString(f, image, image.shstrndx, image.sections[index].name,
                           image.sections[index].headerOffset, "section name");
    } catch (const FormatError&) {
        return "";
    }
}

}  // namespace rsrc

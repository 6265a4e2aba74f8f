#include "tools/Elf.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace rsrc {

namespace {

constexpr uint64_t kEhdr32 = 52;
constexpr uint64_t kEhdr64 = 64;
constexpr uint64_t kMaxEhsize = 96;
constexpr uint64_t kMaxSymbolBytes = 4096;

// Reads a NUL-terminated string at offset inside a string table section.
std::string TableString(const Reader& file, const ElfImage& image, uint32_t table,
                        uint64_t offset, uint64_t refAt, const char* what)
{
    if (table >= image.sections.size() || image.sections[table].type != SHT_STRTAB)
        file.Fail(refAt, std::string(what) + ": string table section " + Num(table) +
                             " does not exist or is not a string table");
    const ElfSection& s = image.sections[table];
    if (offset >= s.size)
        file.Fail(refAt, std::string(what) + ": string offset " + Num(offset) +
                             " is outside its table (" + Num(s.size) + " bytes)");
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
void CheckTable(const Reader& f, const char* kind, uint64_t offset, uint64_t entrySize,
                uint64_t count, uint64_t minEntry, uint64_t ehsize, uint64_t offsetAt,
                uint64_t entrySizeAt)
{
    const std::string name(kind);
    const uint64_t size = f.Size();
    if (offset < ehsize || offset > size)
        f.Fail(offsetAt, name + " table offset " + Num(offset) + " is outside the file (" +
                             Num(size) + " bytes) or inside the ELF header");
    if (entrySize < minEntry)
        f.Fail(entrySizeAt, name + " size " + Num(entrySize) + " is less than " + Num(minEntry));
    if (!Fits(offset, entrySize * count, size))
        f.Fail(offset, name + " table (" + Num(count) + " x " + Num(entrySize) +
                           " bytes) runs past the end of the file (" + Num(size) + " bytes)");
}

}  // namespace

bool LooksLikeElf(const uint8_t* data, uint64_t size)
{
    return size >= 4 && std::memcmp(data, ELFMAG, SELFMAG) == 0;
}

ElfImage ParseElf(const uint8_t* data, uint64_t size)
{
    Reader id(data, size, Endian::Little);
    if (!LooksLikeElf(data, size))
        id.Fail(0, "not an ELF file (starts with " + HexBytes(data, size, 4) + ")");
    if (size < EI_NIDENT)
        id.Fail(size, "ELF identification truncated: the file has " + Num(size) + " bytes");

    ElfImage image;
    uint8_t elfClass = data[EI_CLASS];
    uint8_t elfData = data[EI_DATA];
    if (elfClass != ELFCLASS32 && elfClass != ELFCLASS64)
        id.Fail(EI_CLASS, "unknown ELF class " + Num(elfClass) + " (expected 1 or 2)");
    if (elfData != ELFDATA2LSB && elfData != ELFDATA2MSB)
        id.Fail(EI_DATA, "unknown ELF byte order " + Num(elfData) + " (expected 1 or 2)");
    if (data[EI_VERSION] != EV_CURRENT)
        id.Fail(EI_VERSION, "unknown ELF version " + Num(data[EI_VERSION]) + " (expected 1)");
    image.is64 = elfClass == ELFCLASS64;
    image.endian = elfData == ELFDATA2LSB ? Endian::Little : Endian::Big;
    Reader f(data, size, image.endian);

    const bool w = image.is64;
    const uint64_t minEhsize = w ? kEhdr64 : kEhdr32;
    if (size < minEhsize)
        f.Fail(size, "ELF header truncated: the file has " + Num(size) + " bytes, the header needs " +
                         Num(minEhsize));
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
    uint64_t end = ehsize;

    if (phoff != 0) {
        const uint64_t minEntry = w ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
        if (phnum == PN_XNUM)
            f.Fail(at + 4, "extended program header count (e_phnum 0xffff) is not supported");
        CheckTable(f, "program header", phoff, phentsize, phnum, minEntry, ehsize, w ? 32 : 28,
                   at + 2);
        end = std::max(end, phoff + phentsize * phnum);
        for (uint64_t i = 0; i < phnum; i++) {
            uint64_t p = phoff + i * phentsize;
            ElfSegment s;
            s.type = f.U32(p, "p_type");
            s.offset = w ? f.U64(p + 8, "p_offset") : f.U32(p + 4, "p_offset");
            s.vaddr = w ? f.U64(p + 16, "p_vaddr") : f.U32(p + 8, "p_vaddr");
            s.fileSize = w ? f.U64(p + 32, "p_filesz") : f.U32(p + 16, "p_filesz");
            s.align = w ? f.U64(p + 48, "p_align") : f.U32(p + 28, "p_align");
            if (s.type != PT_NULL) {
                if (!Fits(s.offset, s.fileSize, size))
                    f.Fail(p, "program header " + Num(i) + ": segment at " + Num(s.offset) + ", " +
                                  Num(s.fileSize) + " bytes, runs past the end of the file (" +
                                  Num(size) + " bytes)");
                end = std::max(end, s.offset + s.fileSize);
            }
            image.segments.push_back(s);
        }
    }

    if (shoff != 0) {
        const uint64_t minEntry = w ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
        if (shnum == 0)
            f.Fail(at + 8, "extended section count (e_shnum 0) is not supported");
        CheckTable(f, "section header", shoff, shentsize, shnum, minEntry, ehsize, w ? 40 : 32,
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
            s.link = f.U32(p + (w ? 40 : 24), "sh_link");
            s.entrySize = w ? f.U64(p + 56, "sh_entsize") : f.U32(p + 36, "sh_entsize");
            if (s.type != SHT_NULL && s.type != SHT_NOBITS) {
                if (s.offset < ehsize || !Fits(s.offset, s.size, size))
                    f.Fail(p, "section " + Num(i) + ": contents at " + Num(s.offset) + ", " +
                                  Num(s.size) + " bytes, lie outside the file (" + Num(size) +
                                  " bytes) or inside the ELF header");
                end = std::max(end, s.offset + s.size);
            }
            image.sections.push_back(s);
        }
    }

    if (w) {
        image.alignment = 8;
    } else {
        uint64_t align = 32;
        for (const ElfSegment& s : image.segments) {
            if (s.type != PT_NULL)
                align = std::max(align, s.align);
        }
        if (align > kMaxResourceAlignment)
            f.Fail(phoff, "segment alignment " + Num(align) + " is more than 10 MiB");
        image.alignment = align;
    }
    image.end = end;
    image.resourceStart = AlignUp(end, image.alignment);
    return image;
}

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
        if (s.entrySize != 0 && s.entrySize != entry)
            f.Fail(s.headerOffset, "dynamic section entry size " + Num(s.entrySize) + ", expected " +
                                       Num(entry));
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
            uint8_t infoByte = w ? f.U8(at + 4, "st_info") : f.U8(at + 12, "st_info");
            uint8_t other = w ? f.U8(at + 5, "st_other") : f.U8(at + 13, "st_other");
            sym.section = w ? f.U16(at + 6, "st_shndx") : f.U16(at + 14, "st_shndx");
            sym.value = w ? f.U64(at + 8, "st_value") : f.U32(at + 4, "st_value");
            sym.size = w ? f.U64(at + 16, "st_size") : f.U32(at + 8, "st_size");
            sym.type = infoByte & 0xf;
            sym.binding = infoByte >> 4;
            sym.visibility = other & 0x3;
            if (sym.section == SHN_UNDEF) {
                info.importCount++;
                continue;
            }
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

Bytes SymbolBytes(const uint8_t* data, uint64_t size, const ElfImage& image,
                  const ElfSymbol& symbol)
{
    Reader f(data, size, image.endian);
    if (symbol.section == SHN_UNDEF || symbol.section >= SHN_LORESERVE ||
        symbol.section >= image.sections.size())
        f.Fail(0, "symbol " + symbol.name + " has no section holding its value");
    const ElfSection& s = image.sections[symbol.section];
    if (symbol.value < s.addr || !Fits(symbol.value - s.addr, symbol.size, s.size))
        f.Fail(s.headerOffset, "symbol " + symbol.name + " lies outside its section");
    if (symbol.size > kMaxSymbolBytes)
        f.Fail(s.headerOffset, "symbol " + symbol.name + " is too large to read (" +
                                   Num(symbol.size) + " bytes)");
    if (s.type == SHT_NOBITS)
        return Bytes(symbol.size, 0);
    const uint8_t* p = f.Span(s.offset + (symbol.value - s.addr), symbol.size, "symbol value");
    return Bytes(p, p + symbol.size);
}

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

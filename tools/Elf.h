// What the resource tools and the host need of an ELF file, read from the
// file's bytes alone: where its image ends (the resources follow it) and its
// dynamic section and dynamic symbols. The file is untrusted; every fault is
// a FormatError naming its offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/Bytes.h"

namespace rsrc {

struct ElfSegment {
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t vaddr = 0;
    uint64_t fileSize = 0;
    uint64_t memSize = 0;
    uint64_t align = 0;
    uint64_t headerOffset = 0;  // where its header is, for messages
};

struct ElfSection {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t addr = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
    uint64_t entrySize = 0;
    uint64_t headerOffset = 0;  // where its header is, for messages
};

struct ElfImage {
    bool is64 = false;
    Endian endian = Endian::Little;
    uint16_t fileType = 0;
    uint16_t machine = 0;
    uint16_t shstrndx = 0;
    std::vector<ElfSegment> segments;
    std::vector<ElfSection> sections;
    uint64_t end = 0;            // the last byte any header or table covers, plus one
    uint64_t alignment = 0;      // of the resource block
    uint64_t resourceStart = 0;  // end rounded up to alignment
};

// The largest alignment the platform accepts for a resource block.
constexpr uint64_t kMaxResourceAlignment = 10 * 1024 * 1024;

bool LooksLikeElf(const uint8_t* data, uint64_t size);
ElfImage ParseElf(const uint8_t* data, uint64_t size);
// The same for a file of size bytes of which data holds the first have:
// enough when they reach ElfHeadersEnd, since only the headers and their
// tables are read; everything is checked against the whole file.
ElfImage ParseElf(const uint8_t* data, uint64_t have, uint64_t size);
// How far ParseElf reads in a file of size bytes, from the first have
// bytes: the ELF header (or as much of it as have holds, when it is short
// of that), then the tables it names that lie inside the file.
uint64_t ElfHeadersEnd(const uint8_t* data, uint64_t have, uint64_t size);

struct ElfSymbol {
    std::string name;
    uint8_t type = 0;        // STT_*
    uint8_t binding = 0;     // STB_*
    uint8_t visibility = 0;  // STV_*
    uint16_t section = 0;
    uint64_t value = 0;
    uint64_t size = 0;
};

struct DynamicInfo {
    bool hasDynamic = false;
    bool hasSoname = false;
    std::string soname;
    std::vector<std::string> needed;
    std::vector<std::string> runpath;
    std::vector<ElfSymbol> exports;  // defined, global or weak, visible
    uint64_t importCount = 0;        // undefined dynamic symbols
};

DynamicInfo ReadDynamic(const uint8_t* data, uint64_t size, const ElfImage& image);

// The bytes a defined symbol covers, from its section's contents; zeros for
// a section that takes no space in the file.
Bytes SymbolBytes(const uint8_t* data, uint64_t size, const ElfImage& image,
                  const ElfSymbol& symbol);

// What a process can load: its ELF class, byte order and machine.
struct ElfMachine {
    bool is64 = false;
    Endian endian = Endian::Little;
    uint16_t machine = 0;
};

// This program's own.
ElfMachine ThisMachine();

// Checks, before the loader maps it, that a module is a shared object for
// this machine whose headers, segments and the dynamic tables the loader
// reads all lie inside the file and its loaded segments. Throws FormatError.
void CheckLoadable(const uint8_t* data, uint64_t size, const ElfMachine& machine);

// ".bss", or "" when the file names no sections.
std::string SectionName(const uint8_t* data, uint64_t size, const ElfImage& image,
                        uint16_t index);

}  // namespace rsrc

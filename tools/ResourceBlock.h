// The platform's resource block: a header, an index of data offsets and
// sizes, the data, and an info table giving each resource its type, ID and
// name. Written after an ELF image, or after the 4-byte mark of a stand-alone
// resource file. Reading treats the file as untrusted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/Bytes.h"
#include "tools/Elf.h"

namespace rsrc {

struct Resource {
    uint32_t type = 0;  // four characters read as a big-endian number
    int32_t id = 0;
    std::string name;   // without its NUL; empty: no name
    Bytes data;

    // Filled in by the reader.
    uint32_t index = 0;   // 1-based index entry
    uint64_t offset = 0;  // of the data, from the start of the file
};

constexpr uint32_t kResourcesMagic = 0x444F1000;
constexpr uint64_t kMaxResources = 10000;

constexpr uint32_t TypeCode(const char (&c)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

// "MIMS" for printable codes, "0x0000abcd" otherwise.
std::string TypeName(uint32_t type);
// Accepts four characters or a 0x number; false when it is neither.
bool ParseTypeName(const std::string& text, uint32_t* type);

// Sum of the bytes read as big-endian 4-byte groups, a short last group as
// a number of its own bytes, modulo 2^32.
uint32_t Checksum(const uint8_t* data, uint64_t size);

// The block for these resources, in this order; throws std::invalid_argument
// when they cannot be stored (too many, a name too long, too much data).
Bytes BuildBlock(const std::vector<Resource>& resources, Endian endian = Endian::Little);

// The resources of a block; base is the block's offset in the file, for
// messages. Throws FormatError.
std::vector<Resource> ParseBlock(const uint8_t* data, uint64_t size, Endian endian,
                                 uint64_t base);

enum class Container { Elf, Standalone };

struct ResourceFile {
    Container container = Container::Elf;
    std::optional<ElfImage> elf;
    Endian endian = Endian::Little;
    bool hasBlock = false;
    uint64_t blockStart = 0;
    uint64_t blockSize = 0;
    std::vector<Resource> resources;
};

// Reads an ELF file or a stand-alone resource file. Throws FormatError.
ResourceFile ReadResources(const uint8_t* data, uint64_t size);

// The file's first n bytes (n at most the file's size), or null when they
// cannot be read.
using PrefixReader = std::function<const uint8_t*(uint64_t n)>;

// An ELF file's headers read only as far as they say (the ELF header, then
// the tables it names) and checked as ParseElf checks the whole file.
// Throws FormatError; nullopt when read gives null.
std::optional<ElfImage> ReadElfHeaders(uint64_t size, const PrefixReader& read);

// How many bytes from the start of a file of size bytes ReadResources needs,
// learnt from its headers: the ELF image (headers, tables, segments and
// sections) and the resource block's header, index, info table and data, not
// whatever follows them. size when the headers are damaged or point past the
// end; such a file is read whole so that its fault is reported as ever.
uint64_t NeededPrefix(uint64_t size, const PrefixReader& read);

// The file with its resources replaced by these: an ELF file keeps its image
// and ends with the new block; a stand-alone file (or no file: existing is
// null) becomes the mark and the block. Throws FormatError for a file that is
// neither, std::invalid_argument for resources that cannot be stored.
Bytes ReplaceResources(const Bytes* existing, const std::vector<Resource>& resources);

// The first resource with this type and ID, or null.
const Resource* FindResource(const std::vector<Resource>& resources, uint32_t type, int32_t id);

}  // namespace rsrc

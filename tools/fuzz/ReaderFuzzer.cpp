// Feeds arbitrary files to everything that reads module files: the ELF
// reader, the check the host makes before it maps a module, the resource
// block reader and the value decoders. A block that reads back must also
// survive being written and read again unchanged, and what the readers make
// of the prefix a file's headers say is needed must be what they make of the
// whole file.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tools/Elf.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

namespace {

void Decode(const rsrc::Resource& r)
{
    try {
        rsrc::CheckResource(r);
    } catch (const rsrc::FormatError&) {
    }
    try {
        rsrc::DecodeMessage(r.data.data(), r.data.size(), r.offset);
    } catch (const rsrc::FormatError&) {
    }
    try {
        rsrc::DecodeVersion(r.data.data(), r.data.size(), r.offset);
    } catch (const rsrc::FormatError&) {
    }
    try {
        rsrc::DecodeMime(r.data.data(), r.data.size(), r.offset);
    } catch (const rsrc::FormatError&) {
    }
}

void RoundTrip(const std::vector<rsrc::Resource>& resources)
{
    rsrc::Bytes block;
    try {
        block = rsrc::BuildBlock(resources);
    } catch (const std::invalid_argument&) {
        return;
    }
    std::vector<rsrc::Resource> again = rsrc::ParseBlock(block.data(), block.size(), rsrc::Endian::Little, 0);
    if (again.size() != resources.size())
        std::abort();
    for (size_t i = 0; i < again.size(); i++) {
        const rsrc::Resource& a = resources[i];
        const rsrc::Resource& b = again[i];
        if (a.type != b.type || a.id != b.id || a.name != b.name || a.data != b.data)
            std::abort();
    }
}

void Dynamic(const uint8_t* data, size_t size)
{
    try {
        rsrc::ElfImage image = rsrc::ParseElf(data, size);
        rsrc::DynamicInfo info = rsrc::ReadDynamic(data, size, image);
        for (const rsrc::ElfSymbol& s : info.exports) {
            rsrc::SectionName(data, size, image, s.section);
            try {
                rsrc::SymbolBytes(data, size, image, s);
            } catch (const rsrc::FormatError&) {
            }
        }
    } catch (const rsrc::FormatError&) {
    }
}

bool Loads(const uint8_t* data, size_t size)
{
    try {
        rsrc::CheckLoadable(data, size, rsrc::ThisMachine());
        return true;
    } catch (const rsrc::FormatError&) {
        return false;
    }
}

void Prefix(const uint8_t* data, size_t size)
{
    const uint64_t need = rsrc::NeededPrefix(size, [&](uint64_t n) -> const uint8_t* {
        if (n > size)
            std::abort();
        return data;
    });
    if (need > size)
        std::abort();
    if (need == size)
        return;
    // The host's check on a prefix stands for the whole file.
    if (Loads(data, need) && !Loads(data, size))
        std::abort();
    rsrc::ResourceFile part;
    try {
        part = rsrc::ReadResources(data, need);
    } catch (const rsrc::FormatError&) {
        return;
    }
    // A prefix that reads is one the whole file reads the same from.
    rsrc::ResourceFile whole = rsrc::ReadResources(data, size);
    if (part.container != whole.container || part.hasBlock != whole.hasBlock ||
        part.blockStart != whole.blockStart || part.resources.size() != whole.resources.size())
        std::abort();
    for (size_t i = 0; i < part.resources.size(); i++) {
        const rsrc::Resource& a = part.resources[i];
        const rsrc::Resource& b = whole.resources[i];
        if (a.type != b.type || a.id != b.id || a.name != b.name || a.data != b.data ||
            a.offset != b.offset || a.index != b.index)
            std::abort();
    }
    const rsrc::Bytes prefix(data, data + need), all(data, data + size);
    if (rsrc::ReplaceResources(&prefix, {}) != rsrc::ReplaceResources(&all, {}))
        std::abort();
}

// Headers read only as far as they say are judged as the whole file is.
void Headers(const uint8_t* data, size_t size)
{
    if (!rsrc::LooksLikeElf(data, size))
        return;
    std::string whole, part;
    uint64_t start = 0;
    try {
        start = rsrc::ParseElf(data, size).resourceStart;
    } catch (const rsrc::FormatError& e) {
        whole = e.what();
    }
    try {
        const auto image = rsrc::ReadElfHeaders(size, [&](uint64_t n) -> const uint8_t* {
            if (n > size)
                std::abort();
            return data;
        });
        if (!image || (whole.empty() && image->resourceStart != start))
            std::abort();
    } catch (const rsrc::FormatError& e) {
        part = e.what();
    }
    if (part != whole)
        std::abort();
}

}  // namespace

void Loadable(const uint8_t* data, size_t size)
{
    try {
        rsrc::CheckLoadable(data, size, rsrc::ThisMachine());
    } catch (const rsrc::FormatError&) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Dynamic(data, size);
    Loadable(data, size);
    Prefix(data, size);
    Headers(data, size);
    try {
        rsrc::ResourceFile file = rsrc::ReadResources(data, size);
        for (const rsrc::Resource& r : file.resources)
            Decode(r);
        RoundTrip(file.resources);
    } catch (const rsrc::FormatError&) {
    }
    return 0;
}

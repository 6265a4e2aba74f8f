/*
 * Converts between a list of resources and the binary block that holds them, and places that block
 * in a standalone file or after an ELF image. BuildBlock lays out header, index section, unknown
 * section, data and info table; ParseBlock checks that layout and joins index entries to infos by
 * their 1-based index. ReadResources and ReplaceResources find the block's start and byte order,
 * then call one of the two. NeededPrefix works out through a callback how much of a file must be
 * read, so a change to ParseBlock's bounds must be made in BlockExtent too.
 */
#include "tools/ResourceBlock.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rsrc {

namespace {

constexpr uint64_t kHeaderSize = 68;
constexpr uint64_t kIndexHeaderSize = 132;
constexpr uint64_t kIndexEntrySize = 12;
constexpr uint64_t kIndexAlignment = 1536;
constexpr uint64_t kUnknownSectionSize = 360;
constexpr uint64_t kFirstEntry = kHeaderSize + kIndexHeaderSize;  // 200
constexpr uint64_t kInfoTableOffsetField = 0xBC;
constexpr uint64_t kInfoTableSizeField = 0xC0;
constexpr uint64_t kSeparatorSize = 8;
constexpr uint64_t kTableEndSize = 8;
constexpr uint64_t kMaxNameSize = 0xFFFF;
const uint8_t kStandaloneMark[4] = {'R', 'S', 0, 0};

uint64_t IndexSectionSize(uint64_t count)
{
    // The index grows in steps of 1536 bytes: 132 + 12 * 117 is exactly 1536, so 0 to 117
    // resources take one step and 118 take 3072 bytes.
    return AlignUp(kIndexHeaderSize + kIndexEntrySize * count, kIndexAlignment);
}

// What an unused word holds, by its offset in the block.
uint32_t Filler(uint64_t offset)
{
    static const uint32_t pattern[3] = {0xFFFFFFFF, 0x000003E9, 0x00000000};
    // The pattern repeats every 12 bytes, the size of an index entry, so each unused slot reads
    // the same. The slot at 200 starts at 200 / 4 % 3 = 2 and holds 0, 0xFFFFFFFF, 0x3E9.
    return pattern[(offset / 4) % 3];
}

bool IsSeparator(const uint8_t* p)
{
    // All eight bytes count: an info with ID -1 also begins with four 0xFF bytes, and only the
    // index after it tells it from a separator.
    for (int i = 0; i < 8; i++) {
        if (p[i] != 0xFF)
            return false;
    }
    return true;
}

bool Overlaps(uint64_t a, uint64_t aSize, uint64_t b, uint64_t bSize)
{
    // Ends are exclusive, so ranges that touch do not overlap, and an empty range overlaps nothing
    // wherever it lies. The callers pass values read from 32-bit fields or small sums, so the
    // additions cannot wrap.
    return aSize != 0 && bSize != 0 && a < b + bSize && b < a + aSize;
}

uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

std::string TypeName(uint32_t type)
{
    char text[16];
    bool printable = true;
    for (int i = 0; i < 4; i++) {
        // The first character is the highest byte, whatever the block's byte order: 0x41424344
        // gives "ABCD". One byte outside 0x20 to 0x7e turns the whole name into hex.
        unsigned char c = static_cast<unsigned char>(type >> (24 - 8 * i));
        if (c < 0x20 || c > 0x7e)
            printable = false;
        text[i] = static_cast<char>(c);
    }
    if (printable) {
        text[4] = '\0';
        return text;
    }
    std::snprintf(text, sizeof text, "0x%08x", type);
    return text;
}

bool ParseTypeName(const std::string& text, uint32_t* type)
{
    // Four characters are taken as they stand before hex is considered, so "0x12" is the type
    // 0x30783132; the number 0x12 has to be written with more digits, as "0x00000012".
    if (text.size() == 4) {
        uint32_t value = 0;
        for (char c : text) {
            if (c < 0x20 || c > 0x7e)
                return false;
            value = value << 8 | static_cast<uint8_t>(c);
        }
        *type = value;
        return true;
    }
    if (text.size() > 2 && text.size() <= 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        for (size_t i = 2; i < text.size(); i++) {
            char c = text[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        *type = value;
        return true;
    }
    return false;
}

uint32_t Checksum(const uint8_t* data, uint64_t size)
{
    // Words are summed as big-endian whatever the block's byte order, and the sum wraps at 32
    // bits.
    uint32_t sum = 0;
    uint64_t i = 0;
    for (; i + 4 <= size; i += 4)
        sum += static_cast<uint32_t>(data[i]) << 24 | static_cast<uint32_t>(data[i + 1]) << 16 |
               static_cast<uint32_t>(data[i + 2]) << 8 | data[i + 3];
    // One to three left-over bytes form a small number, not a padded word: 00 00 00 01 02 03 gives
    // 1 + 0x0203 = 0x0204.
    uint32_t last = 0;
    for (; i < size; i++)
        last = last << 8 | data[i];
    return sum + last;
}

Bytes BuildBlock(const std::vector<Resource>& resources, Endian endian)
{
    const uint64_t n = resources.size();
    if (n > kMaxResources)
        throw std::invalid_argument(Num(n) + " resources: at most " + Num(kMaxResources) +
                                    " fit in a resource block");

    // The info table: a block of infos per run of one type, each block
    // closed by a separator, then the checksum and a zero word.
    Bytes table;
    for (uint64_t i = 0; i < n; i++) {
        const Resource& r = resources[i];
        if (r.name.size() + 1 > kMaxNameSize)
            throw std::invalid_argument("resource " + TypeName(r.type) + " " + std::to_string(r.id) +
                                        ": name is longer than " + Num(kMaxNameSize - 1) + " bytes");
        // Only neighbours are compared, so types A, A, B, A make three type blocks, two of them
        // for A. The caller's order is kept and sets each index.
        if (i == 0 || resources[i - 1].type != r.type)
            Append32(table, r.type, endian);
        Append32(table, static_cast<uint32_t>(r.id), endian);
        Append32(table, static_cast<uint32_t>(i + 1), endian);
        // The stored size counts the closing zero byte: "abc" has size 4, while an empty name has
        // size 0 and no zero byte.
        uint16_t nameSize = r.name.empty() ? 0 : static_cast<uint16_t>(r.name.size() + 1);
        Append16(table, nameSize, endian);
        if (nameSize != 0) {
            table.insert(table.end(), r.name.begin(), r.name.end());
            table.push_back(0);
        }
        if (i + 1 == n || resources[i + 1].type != r.type)
            table.insert(table.end(), kSeparatorSize, 0xFF);
    }
    if (n == 0)
        table.insert(table.end(), kSeparatorSize, 0xFF);
    // The checksum covers the separators but not the trailer, so it is computed before either
    // trailer word is in the table. ParseBlock knows the trailer by the zero word that ends it.
    Append32(table, Checksum(table.data(), table.size()), endian);
    Append32(table, 0, endian);

    const uint64_t indexSize = IndexSectionSize(n);
    const uint64_t adminSize = kHeaderSize + indexSize;
    // For one unnamed resource of 100 bytes adminSize is 68 + 1536 = 1604, the data starts at 1964
    // and the info table at 2064, and the table's 30 bytes end the block at 2094.
    const uint64_t dataStart = adminSize + kUnknownSectionSize;
    uint64_t total = dataStart;
    for (const Resource& r : resources) {
        total += r.data.size();
        // Offsets and sizes are stored in 32 bits, and the casts below would silently cut off
        // larger ones.
        if (total > 0xFFFFFFFFull)
            throw std::invalid_argument("resource data too large for a resource block");
    }
    const uint64_t tableOffset = total;
    total += table.size();
    if (total > 0xFFFFFFFFull)
        throw std::invalid_argument("resource data too large for a resource block");

    Bytes block(total, 0);
    // Filler goes in first and the fields are written over it, so words not set below, the unused
    // index slots among them, keep the pattern. Filling later would erase the index.
    for (uint64_t o = kHeaderSize; o < dataStart; o += 4)
        Put32(block, o, Filler(o), endian);
    Put32(block, 0, kResourcesMagic, endian);
    Put32(block, 4, static_cast<uint32_t>(n), endian);
    Put32(block, 8, kHeaderSize, endian);
    Put32(block, 12, static_cast<uint32_t>(adminSize), endian);
    Put32(block, kHeaderSize + 0, kHeaderSize, endian);
    Put32(block, kHeaderSize + 4, static_cast<uint32_t>(indexSize), endian);
    Put32(block, kHeaderSize + 12, static_cast<uint32_t>(adminSize), endian);
    Put32(block, kHeaderSize + 16, kUnknownSectionSize, endian);
    Put32(block, kInfoTableOffsetField, static_cast<uint32_t>(tableOffset), endian);
    Put32(block, kInfoTableSizeField, static_cast<uint32_t>(table.size()), endian);

    uint64_t at = dataStart;
    for (uint64_t i = 0; i < n; i++) {
        const Resource& r = resources[i];
        uint64_t entry = kFirstEntry + kIndexEntrySize * i;
        Put32(block, entry, static_cast<uint32_t>(at), endian);
        Put32(block, entry + 4, static_cast<uint32_t>(r.data.size()), endian);
        // This zero sets a used entry apart from filler, which holds 0x3E9 in the same word of a
        // slot.
        Put32(block, entry + 8, 0, endian);
        if (!r.data.empty())
            std::memcpy(block.data() + at, r.data.data(), r.data.size());
        at += r.data.size();
    }
    std::memcpy(block.data() + tableOffset, table.data(), table.size());
    return block;
}

std::vector<Resource> ParseBlock(const uint8_t* data, uint64_t size, Endian endian, uint64_t base)
{
    Reader r(data, size, endian, base);
    if (size < kHeaderSize)
        r.Fail(0, "resource block truncated: " + Num(size) + " bytes, its header needs " +
                      Num(kHeaderSize));
    uint32_t magic = r.U32(0, "resources header");
    if (magic != kResourcesMagic) {
        if (magic == Swap32(kResourcesMagic))
            r.Fail(0, "resource block is in the other byte order");
        r.Fail(0, "no resources header: magic " + HexBytes(data, size, 4) + ", expected " +
                      (endian == Endian::Little ? "00 10 4f 44" : "44 4f 10 00"));
    }
    const uint64_t count = r.U32(4, "resource count");
    if (count > kMaxResources)
        r.Fail(4, "resource count " + Num(count) + " is more than " + Num(kMaxResources));
    const uint64_t indexSize = IndexSectionSize(count);
    const uint64_t adminSize = kHeaderSize + indexSize;
    const uint64_t adminEnd = adminSize + kUnknownSectionSize;
    if (r.U32(8, "index section offset") != kHeaderSize)
        r.Fail(8, "index section offset " + Num(r.U32(8, "")) + ", expected " + Num(kHeaderSize));
    if (r.U32(12, "admin section size") != adminSize)
        r.Fail(12, "admin section size " + Num(r.U32(12, "")) + ", expected " + Num(adminSize) +
                       " for " + Num(count) + " resources");
    // The checks above read only the first 68 bytes. The section fields and index slots read below
    // all lie before adminEnd, so this test has to come first.
    if (size < adminEnd)
        r.Fail(size, "resource block truncated: " + Num(size) + " bytes, its index and unknown sections end at " +
                         Num(adminEnd));
    if (r.U32(kHeaderSize, "") != kHeaderSize)
        r.Fail(kHeaderSize, "index section header names offset " + Num(r.U32(kHeaderSize, "")) +
                                ", expected " + Num(kHeaderSize));
    if (r.U32(kHeaderSize + 4, "") != indexSize)
        r.Fail(kHeaderSize + 4, "index section size " + Num(r.U32(kHeaderSize + 4, "")) +
                                    ", expected " + Num(indexSize));
    if (r.U32(kHeaderSize + 12, "") != adminSize)
        r.Fail(kHeaderSize + 12, "unknown section offset " + Num(r.U32(kHeaderSize + 12, "")) +
                                     ", expected " + Num(adminSize));
    if (r.U32(kHeaderSize + 16, "") != kUnknownSectionSize)
        r.Fail(kHeaderSize + 16, "unknown section size " + Num(r.U32(kHeaderSize + 16, "")) +
                                     ", expected " + Num(kUnknownSectionSize));

    const uint64_t tableOffset = r.U32(kInfoTableOffsetField, "");
    const uint64_t tableSize = r.U32(kInfoTableSizeField, "");
    if (!Fits(tableOffset, tableSize, size))
        r.Fail(kInfoTableOffsetField, "info table at " + Hex(tableOffset) + ", " + Num(tableSize) +
                                          " bytes, runs past the end of the block (" + Num(size) +
                                          " bytes)");
    // With at least eight bytes, tableSize - 4 and tableSize - 8 below cannot go under zero.
    if (tableSize < kSeparatorSize)
        r.Fail(kInfoTableSizeField, "info table size " + Num(tableSize) + " is less than 8");
    if (tableOffset < adminEnd)
        r.Fail(kInfoTableOffsetField, "info table at " + Hex(tableOffset) +
                                          " overlaps the header, index or unknown section (they end at " +
                                          Hex(adminEnd) + ")");

    // Index entries, up to the first unused slot.
    struct Entry {
        uint64_t offset;
        uint64_t size;
    };
    std::vector<Entry> entries;
    // Every slot may be looked at, not just the first count, so entries can end up longer or
    // shorter than the count in the header. Later steps go by entries.size().
    const uint64_t slots = (adminSize - kFirstEntry) / kIndexEntrySize;
    for (uint64_t i = 0; i < slots; i++) {
        const uint64_t at = kFirstEntry + kIndexEntrySize * i;
        uint64_t offset = r.U32(at, "index entry");
        uint64_t length = r.U32(at + 4, "index entry");
        uint32_t zero = r.U32(at + 8, "index entry");
        // Tested before Fits because filler has the length 0xFFFFFFFF: an unused slot below count
        // would otherwise be reported as running past the end instead of ending the list.
        if (offset == Filler(at) && length == Filler(at + 4) && zero == Filler(at + 8))
            break;
        // Below count a range outside the block is a fault; from count on it only ends the list.
        if (!Fits(offset, length, size)) {
            if (i < count)
                r.Fail(at, "index entry " + Num(i + 1) + ": data at " + Hex(offset) + ", " +
                               Num(length) + " bytes, runs past the end of the block (" + Num(size) +
                               " bytes)");
            break;
        }
        if (Overlaps(offset, length, 0, adminEnd))
            r.Fail(at, "index entry " + Num(i + 1) + ": data at " + Hex(offset) +
                           " overlaps the header, index or unknown section");
        if (Overlaps(offset, length, tableOffset, tableSize))
            r.Fail(at, "index entry " + Num(i + 1) + ": data at " + Hex(offset) + ", " + Num(length) +
                           " bytes, overlaps the info table");
        entries.push_back({offset, length});
    }

    // Data blocks do not share bytes, so what is read is bounded by the block.
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < entries.size(); i++) {
        // Empty data may lie inside another entry's range; left in, it would be reported as an
        // overlap.
        if (entries[i].size != 0)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
        return entries[a].offset < entries[b].offset || (entries[a].offset == entries[b].offset && a < b);
    });
    // After the sort, comparing neighbours is enough: when each range ends before the next begins,
    // no two overlap. After 100 bytes at 2000, data at 2050 fails and data at 2100 passes.
    for (size_t k = 1; k < order.size(); k++) {
        const Entry& before = entries[order[k - 1]];
        const Entry& e = entries[order[k]];
        if (e.offset < before.offset + before.size)
            r.Fail(kFirstEntry + kIndexEntrySize * order[k],
                   "index entry " + Num(order[k] + 1) + ": data at " + Hex(e.offset) + ", " + Num(e.size) +
                       " bytes, overlaps the data of index entry " + Num(order[k - 1] + 1));
    }

    // The info table, walked forward only.
    Reader t(data + tableOffset, tableSize, endian, base + tableOffset);
    uint64_t end = tableSize;
    // The trailer is optional. Without it the table should end in a separator, whose last word is
    // 0xFFFFFFFF, so a zero word at the end means that a checksum stands before it.
    if (t.U32(tableSize - 4, "info table end") == 0) {
        end = tableSize - kTableEndSize;
        uint32_t stored = t.U32(end, "info table checksum");
        uint32_t computed = Checksum(data + tableOffset, end);
        if (stored != computed)
            t.Fail(end, "info table checksum " + Hex(stored) + " does not match its contents (" +
                            Hex(computed) + ")");
    }

    struct Info {
        uint32_t type;
        int32_t id;
        std::string name;
        bool present = false;
    };
    std::vector<Info> infos(entries.size());
    uint64_t pos = 0;
    if (end < kSeparatorSize)
        t.Fail(0, "info table has no final separator");
    if (IsSeparator(t.Span(0, kSeparatorSize, "info table"))) {
        if (end != kSeparatorSize)
            t.Fail(kSeparatorSize, Num(end - kSeparatorSize) +
                                       " bytes follow the separator of an empty info table");
        pos = end;
    }
    while (pos < end) {
        const uint64_t minBlock = 4 + 10 + kSeparatorSize;
        if (end - pos < minBlock)
            t.Fail(pos, "info table truncated: " + Num(end - pos) + " bytes left, a type block needs " +
                            Num(minBlock));
        const uint32_t type = t.U32(pos, "type code");
        pos += 4;
        for (;;) {
            const uint64_t infoAt = pos;
            if (end - pos < 10)
                t.Fail(pos, "resource info truncated: " + Num(end - pos) + " bytes left, it needs 10");
            int32_t id = static_cast<int32_t>(t.U32(pos, "resource ID"));
            uint64_t index = t.U32(pos + 4, "resource index");
            uint64_t nameSize = t.U16(pos + 8, "name size");
            pos += 10;
            // pos never passes end, so end - pos cannot wrap. Checking the name against what is
            // left before pos moves keeps that true.
            if (nameSize > end - pos)
                t.Fail(infoAt + 8, "resource name of " + Num(nameSize) + " bytes runs past the info table");
            const char* name = reinterpret_cast<const char*>(t.Span(pos, nameSize, "resource name"));
            pos += nameSize;
            // Eight bytes must follow each info, as a separator or as the start of the next info,
            // so that IsSeparator below has a full span to look at.
            if (end - pos < kSeparatorSize)
                t.Fail(pos, "info table ends without a separator after resource index " + Num(index));
            // An index with no entry to match is passed over, not refused, though its info is
            // still checked for length.
            if (index >= 1 && index <= infos.size()) {
                Info& info = infos[index - 1];
                if (info.present)
                    t.Fail(infoAt + 4, "resource index " + Num(index) + " appears twice in the info table");
                info.present = true;
                info.type = type;
                info.id = id;
                uint64_t length = nameSize;
                // One closing zero byte is dropped and a missing one is accepted: size 4 holding
                // "abc" and a zero gives "abc".
                if (length != 0 && name[length - 1] == '\0')
                    length--;
                info.name.assign(name, length);
            }
            if (IsSeparator(t.Span(pos, kSeparatorSize, "separator"))) {
                pos += kSeparatorSize;
                break;
            }
        }
    }

    std::vector<Resource> resources;
    for (uint64_t i = 0; i < entries.size(); i++) {
        // An entry that no info names is left out, so indexes can have gaps: three entries with
        // infos for 1 and 3 give two resources, with indexes 1 and 3. The result follows the
        // index's order, not the info table's.
        if (!infos[i].present)
            continue;
        Resource res;
        res.type = infos[i].type;
        res.id = infos[i].id;
        res.name = std::move(infos[i].name);
        res.index = static_cast<uint32_t>(i + 1);
        res.offset = base + entries[i].offset;
        res.data.assign(data + entries[i].offset, data + entries[i].offset + entries[i].size);
        resources.push_back(std::move(res));
    }
    return resources;
}

namespace {

// The extent of a block of size bytes at base, mirroring ParseBlock's bounds:
// every index entry it would accept counts, whatever the resource count says.
uint64_t BlockExtent(const PrefixReader& read, uint64_t base, uint64_t size, Endian endian)
{
    if (size < kHeaderSize)
        return size;
    const uint8_t* p = read(base + kHeaderSize);
    if (p == nullptr)
        return size;
    Reader h(p + base, kHeaderSize, endian);
    const uint64_t count = h.U32(4, "resource count");
    // No block here: ReadResources stops at its magic, and a module check
    // needs none of what follows.
    if (h.U32(0, "resources header") != kResourcesMagic)
        return kHeaderSize;
    if (count > kMaxResources)
        return size;
    const uint64_t adminSize = kHeaderSize + IndexSectionSize(count);
    const uint64_t adminEnd = adminSize + kUnknownSectionSize;
    // read may move the buffer behind its pointer, as ReadModule's does when it grows, so p is
    // taken anew and a second Reader is made; h must not be used past here.
    if (size < adminEnd || (p = read(base + adminEnd)) == nullptr)
        return size;
    Reader r(p + base, adminEnd, endian);
    const uint64_t tableOffset = r.U32(kInfoTableOffsetField, "info table offset");
    const uint64_t tableSize = r.U32(kInfoTableSizeField, "info table size");
    if (!Fits(tableOffset, tableSize, size))
        return size;
    // The info table may lie before or after the data, so the furthest end counts.
    uint64_t need = std::max(adminEnd, tableOffset + tableSize);
    for (uint64_t at = kFirstEntry; at + kIndexEntrySize <= adminSize; at += kIndexEntrySize) {
        const uint64_t offset = r.U32(at, "index entry");
        const uint64_t length = r.U32(at + 4, "index entry");
        // The walk stops where ParseBlock's list stops or fails. Each range before that point lies
        // inside the result, so ParseBlock on the prefix meets the same entries as on the whole
        // file.
        if ((offset == Filler(at) && length == Filler(at + 4) &&
             r.U32(at + 8, "index entry") == Filler(at + 8)) ||
            !Fits(offset, length, size))
            break;
        need = std::max(need, offset + length);
    }
    return need;
}

}  // namespace

std::optional<ElfImage> ReadElfHeaders(uint64_t size, const PrefixReader& read)
{
    // 64 bytes hold a whole ELF64 header, and the 52 bytes of an ELF32 one; ElfHeadersEnd needs it
    // to find the tables.
    const uint64_t header = std::min<uint64_t>(size, 64);
    const uint8_t* p = read(header);
    if (p == nullptr)
        return std::nullopt;
    const uint64_t end = ElfHeadersEnd(p, header, size);
    if ((p = read(end)) == nullptr)
        return std::nullopt;
    return ParseElf(p, end, size);
}

uint64_t NeededPrefix(uint64_t size, const PrefixReader& read)
{
    try {
        const uint8_t* p = size < 4 ? nullptr : read(4);
        if (p == nullptr)
            return size;
        uint64_t start = 4;
        Endian endian = Endian::Little;
        if (std::memcmp(p, kStandaloneMark, 4) != 0) {
            if (!LooksLikeElf(p, size))
                return size;
            const std::optional<ElfImage> image = ReadElfHeaders(size, read);
            if (!image)
                return size;
            start = image->resourceStart;
            endian = image->endian;
        }
        // The bytes before the block are kept by a rewrite.
        if (start >= size)
            return size;
        return start + BlockExtent(read, start, size - start, endian);
    } catch (const FormatError&) {
        // The fault is not lost: a later parse of the same bytes meets it again and reports it.
        return size;
    }
}

ResourceFile ReadResources(const uint8_t* data, uint64_t size)
{
    ResourceFile file;
    if (size >= 4 && std::memcmp(data, kStandaloneMark, 4) == 0) {
        file.container = Container::Standalone;
        file.endian = Endian::Little;
        // The block begins after the four-byte mark, so offset 1964 in the block is offset 1968 in
        // the file.
        file.blockStart = 4;
    } else if (LooksLikeElf(data, size)) {
        file.container = Container::Elf;
        file.elf = ParseElf(data, size);
        file.endian = file.elf->endian;
        file.blockStart = file.elf->resourceStart;
    } else {
        throw FormatError(0, "not an ELF file or resource file (starts with " +
                                 HexBytes(data, size, 4) + ")");
    }
    // A file that ends at or before the block's start is no fault; it is returned with no
    // resources parsed.
    if (file.blockStart >= size)
        return file;
    file.hasBlock = true;
    file.blockSize = size - file.blockStart;
    file.resources = ParseBlock(data + file.blockStart, file.blockSize, file.endian, file.blockStart);
    return file;
}

Bytes ReplaceResources(const Bytes* existing, const std::vector<Resource>& resources)
{
    Bytes out;
    Endian endian = Endian::Little;
    if (existing == nullptr ||
        (existing->size() >= 4 && std::memcmp(existing->data(), kStandaloneMark, 4) == 0)) {
        out.assign(kStandaloneMark, kStandaloneMark + 4);
    } else if (LooksLikeElf(existing->data(), existing->size())) {
        ElfImage image = ParseElf(existing->data(), existing->size());
        endian = image.endian;
        // A longer file is cut at resourceStart, which drops its old block; a shorter one is kept
        // whole and padded with zeros. A file of 10000 bytes with its start at 12288 gains 2288.
        uint64_t keep = std::min<uint64_t>(image.resourceStart, existing->size());
        out.assign(existing->begin(), existing->begin() + static_cast<std::ptrdiff_t>(keep));
        out.resize(image.resourceStart, 0);
    } else {
        throw FormatError(0, "not an ELF file or resource file (starts with " +
                                 HexBytes(existing->data(), existing->size(), 4) + ")");
    }
    Bytes block = BuildBlock(resources, endian);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

const Resource* FindResource(const std::vector<Resource>& resources, uint32_t type, int32_t id)
{
    // When a type and ID occur twice the first in list order wins. The pointer leads into
    // resources and lasts only while that vector lives unchanged.
    for (const Resource& r : resources) {
        if (r.type == type && r.id == id)
            return &r;
    }
    return nullptr;
}

}  // namespace rsrc

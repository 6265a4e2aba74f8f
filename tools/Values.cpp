/*
 * Builds empty messages and version records, decodes messages, version records and MIME strings,
 * and turns arbitrary text into printable form. CheckResource picks a check from the resource's
 * type and runs the matching decoder only for its errors, discarding the value. The decoders take
 * the data's place in the file as base and hand it to their Reader, so that a fault can be
 * reported by its file offset. The functions share nothing but constants, so they can be called in
 * any order.
 */
#include "tools/Values.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rsrc {

namespace {

// Stored little-endian, so a message begins with the bytes 31 42 4f 46, as the error in
// DecodeMessage spells them.
constexpr uint32_t kMessageMagic = 0x464F4231;       // 'FOB1'
constexpr uint32_t kNewerMessageMagic = 0x31464D48;  // the newer format's '1FMH'
constexpr uint8_t kFlagValid = 0x01;
constexpr uint8_t kFlagTarget = 0x02;
constexpr uint8_t kFlagReply = 0x04;
constexpr uint8_t kFieldValid = 0x01;
constexpr uint8_t kFieldMini = 0x02;
constexpr uint8_t kFieldSingle = 0x08;
// Magic, checksum, size and command code at 4 bytes each, then the flags byte: 4 * 4 + 1.
constexpr uint64_t kMessageHeaderSize = 17;

// A NUL-padded string field: the text before the first NUL, which must exist.
std::string PaddedString(const Reader& r, uint64_t at, uint64_t width, const char* what)
{
    const uint8_t* p = r.Span(at, width, what);
    const void* nul = std::memchr(p, 0, width);
    if (nul == nullptr)
        r.Fail(at, std::string(what) + " has no NUL within its " + Num(width) + " bytes");
    // Whatever follows the first NUL is dropped without being checked for zeros.
    return std::string(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(nul) - p);
}

// The position in both tables is the number stored in a version record, so they must keep the same
// order; VarietyName and ParseVariety hard-code their length, 6.
const char* const kVarieties[] = {"development", "alpha", "beta", "gamma", "golden_master", "final"};
const char* const kVarietyConstants[] = {"B_APPV_DEVELOPMENT", "B_APPV_ALPHA", "B_APPV_BETA",
                                         "B_APPV_GAMMA", "B_APPV_GOLDEN_MASTER", "B_APPV_FINAL"};

}  // namespace

Bytes EmptyMessage(uint32_t what)
{
    Bytes m;
    Append32(m, kMessageMagic, Endian::Little);
    Append32(m, 0, Endian::Little);  // checksum, below
    Append32(m, kEmptyMessageSize, Endian::Little);
    Append32(m, what, Endian::Little);
    m.push_back(kFlagValid);
    m.push_back(0);  // no more fields
    // Comes last because it sums fields written above: bytes 8 to 16, that is size, command code
    // and flags. The magic, the checksum itself and the end byte stay outside the sum.
    Put32(m, 4, Checksum(m.data() + 8, kMessageHeaderSize - 8), Endian::Little);
    return m;
}

// A wrong checksum is not an error here: the stored and the computed value both go into the
// summary for the caller to compare. Field contents are stepped over, not decoded.
MessageSummary DecodeMessage(const uint8_t* data, uint64_t size, uint64_t base)
{
    Reader r(data, size, Endian::Little, base);
    if (size < kEmptyMessageSize)
        r.Fail(0, "message of " + Num(size) + " bytes is shorter than " + Num(kEmptyMessageSize));
    uint32_t magic = r.U32(0, "message magic");
    if (magic == kNewerMessageMagic)
        r.Fail(0, "message is in the newer format, not the packed one");
    if (magic != kMessageMagic)
        r.Fail(0, "not a flattened message (magic " + HexBytes(data, size, 4) + ", expected 31 42 4f 46)");
    MessageSummary m;
    m.storedChecksum = r.U32(4, "message checksum");
    uint64_t stored = r.U32(8, "message size");
    if (stored != size)
        r.Fail(8, "message size " + Num(stored) + " differs from the resource size " + Num(size));
    m.what = r.U32(12, "message command code");
    m.flags = r.U8(16, "message flags");
    if ((m.flags & kFlagValid) == 0)
        r.Fail(16, "message flags " + Hex(m.flags) + " lack the valid bit");
    uint64_t pos = kMessageHeaderSize;
    // The optional header parts follow the flags byte, 4 bytes for a target and 16 for a reply;
    // with both, the fields start at 17 + 4 + 16 = 37.
    if (m.flags & kFlagTarget)
        pos += 4;
    if (m.flags & kFlagReply)
        pos += 16;
    // Must precede the checksum, which is given a bare pointer and a length taken from pos.
    if (pos > size)
        r.Fail(size, "message header runs past the end of the message");
    // Covers the optional header parts too, but no field: with target and reply it sums 37 - 8 =
    // 29 bytes.
    m.computedChecksum = Checksum(data + 8, pos - 8);

    // Each round steps over one field; a flags byte without the valid bit is the end byte and
    // stops the loop.
    for (;;) {
        const uint64_t fieldAt = pos;
        if (pos >= size)
            r.Fail(pos, "message ends without its end byte");
        uint8_t flags = r.U8(pos, "message field flags");
        pos++;
        if ((flags & kFieldValid) == 0)
            break;
        bool mini = flags & kFieldMini;
        // A mini field has one-byte count and size instead of four, and a single-item field leaves
        // the count out. Up to its name, a mini single field takes 1 + 4 + 0 + 1 + 1 = 7 bytes, a
        // plain one 1 + 4 + 4 + 4 + 1 = 14.
        const uint64_t countSize = (flags & kFieldSingle) ? 0 : mini ? 1 : 4;
        const uint64_t sizeSize = mini ? 1 : 4;
        r.Span(fieldAt, 1 + 4 + countSize + sizeSize + 1, "message field header");
        pos += 4 + countSize;  // type code and item count
        uint64_t dataSize = mini ? r.U8(pos, "message field size") : r.U32(pos, "message field size");
        pos += sizeSize;
        uint64_t nameLength = r.U8(pos, "message field name length");
        pos++;
        r.Span(pos, nameLength, "message field name");
        pos += nameLength;
        // Tested before dataSize moves pos. fieldCount still excludes this field, hence the + 1 to
        // number it from 1.
        if (!Fits(pos, dataSize, size))
            r.Fail(fieldAt, "message field " + Num(m.fieldCount + 1) + " runs past the end of the message");
        pos += dataSize;
        m.fieldCount++;
    }
    if (pos != size)
        r.Fail(pos, Num(size - pos) + " bytes follow the end of the message");
    return m;
}

Bytes EncodeVersion(const VersionInfo& v)
{
    // A text of exactly the field's size is refused as well, since DecodeVersion needs a NUL
    // inside the field.
    if (v.shortInfo.size() >= kShortInfoSize)
        throw std::invalid_argument("short version info is longer than " + Num(kShortInfoSize - 1) +
                                    " characters");
    if (v.longInfo.size() >= kLongInfoSize)
        throw std::invalid_argument("long version info is longer than " + Num(kLongInfoSize - 1) +
                                    " characters");
    Bytes out;
    for (uint32_t value : {v.major, v.middle, v.minor, v.variety, v.internal})
        Append32(out, value, Endian::Little);
    // The zero fill supplies both the padding and the NULs; the copies below write the text alone.
    out.resize(20 + kShortInfoSize + kLongInfoSize, 0);
    std::memcpy(out.data() + 20, v.shortInfo.data(), v.shortInfo.size());
    std::memcpy(out.data() + 20 + kShortInfoSize, v.longInfo.data(), v.longInfo.size());
    return out;
}

// Reads one record from the front and accepts data that goes on after it. The variety is not
// range-checked, so VarietyName may give null for it.
VersionInfo DecodeVersion(const uint8_t* data, uint64_t size, uint64_t base)
{
    Reader r(data, size, Endian::Little, base);
    if (size < kVersionRecordSize)
        r.Fail(0, "version record of " + Num(size) + " bytes, expected " + Num(kVersionRecordSize));
    VersionInfo v;
    v.major = r.U32(0, "major version");
    v.middle = r.U32(4, "middle version");
    v.minor = r.U32(8, "minor version");
    v.variety = r.U32(12, "version variety");
    v.internal = r.U32(16, "internal version");
    v.shortInfo = PaddedString(r, 20, kShortInfoSize, "short version info");
    v.longInfo = PaddedString(r, 20 + kShortInfoSize, kLongInfoSize, "long version info");
    return v;
}

const char* VarietyName(uint32_t variety)
{
    return variety < 6 ? kVarieties[variety] : nullptr;
}

// Matches either spelling exactly, case included; variety is left alone when false is returned.
bool ParseVariety(const std::string& text, uint32_t* variety)
{
    for (uint32_t i = 0; i < 6; i++) {
        if (text == kVarieties[i] || text == kVarietyConstants[i]) {
            *variety = i;
            return true;
        }
    }
    return false;
}

std::string DecodeMime(const uint8_t* data, uint64_t size, uint64_t base)
{
    Reader r(data, size, Endian::Little, base);
    // Has to come before size - 1 is used below, which would wrap round for 0.
    if (size == 0)
        r.Fail(0, "MIME string is empty (not even a NUL)");
    if (size > kMaxMimeSize)
        r.Fail(0, "MIME string of " + Num(size) + " bytes is longer than " + Num(kMaxMimeSize));
    const void* nul = std::memchr(data, 0, size);
    if (nul == nullptr)
        r.Fail(size - 1, "MIME string does not end in a NUL");
    uint64_t length = static_cast<const uint8_t*>(nul) - data;
    // The first NUL must be the last byte: "a/b" is stored in 4 bytes, with its NUL at 3.
    if (length != size - 1)
        r.Fail(length, "MIME string has a NUL before its end");
    return std::string(reinterpret_cast<const char*>(data), length);
}

// Returns false, with rgb untouched, for 62 and for 64 upwards.
bool KnownColour(uint8_t index, uint8_t rgb[3])
{
    if (index < 32) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(8 * index);
        return true;
    }
    if (index < 62) {
        // Three ramps of ten from full intensity down to 30: blue, red, green.
        int ramp = (index - 32) / 10;
        uint8_t level = static_cast<uint8_t>(255 - 25 * ((index - 32) % 10));
        rgb[0] = rgb[1] = rgb[2] = 0;
        // Index 45 is 13 into the ramps: ramp 1, step 3, so red becomes 255 - 25 * 3 = 180.
        rgb[ramp == 0 ? 2 : ramp == 1 ? 0 : 1] = level;
        return true;
    }
    if (index == 63) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return true;
    }
    return false;
}

// 0 means the type is not an icon, which CheckResource uses as its test.
int IconSide(uint32_t type)
{
    if (type == kTypeLargeIcon)
        return 32;
    if (type == kTypeMiniIcon)
        return 16;
    return 0;
}

// Types without a branch here pass unchecked.
void CheckResource(const Resource& res)
{
    const std::string what = "resource " + TypeName(res.type) + " " + std::to_string(res.id) + ": ";
    try {
        Reader r(res.data.data(), res.data.size(), Endian::Little, res.offset);
        const uint64_t size = res.data.size();
        if (int side = IconSide(res.type)) {
            uint64_t expected = static_cast<uint64_t>(side) * side;
            if (size != expected)
                r.Fail(0, "icon of " + Num(size) + " bytes, expected " + Num(expected) + " (" +
                              Num(side) + "x" + Num(side) + ")");
        } else if (res.type == kTypeVersion) {
            // A version resource is two records back to back; the exact size is settled first
            // because the second is reached by pointer arithmetic.
            if (size != 2 * kVersionRecordSize)
                r.Fail(0, "version resource of " + Num(size) + " bytes, expected " +
                              Num(2 * kVersionRecordSize));
            DecodeVersion(res.data.data(), size, res.offset);
            DecodeVersion(res.data.data() + kVersionRecordSize, kVersionRecordSize,
                          res.offset + kVersionRecordSize);
        } else if (res.type == kTypeMime) {
            DecodeMime(res.data.data(), size, res.offset);
        } else if (res.type == kTypeMessage) {
            DecodeMessage(res.data.data(), size, res.offset);
        }
    } catch (const FormatError& e) {
        // Keeps the offset and puts the resource's type and ID in front of the message.
        throw FormatError(e.Offset(), what + e.What());
    }
}

std::string Printable(const std::string& text)
{
    std::string out;
    // Unsigned, so that a byte such as 0xc3 prints as \xc3 rather than as a sign-extended number.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            // Doubled so that a backslash in the text can't be mistaken for the start of an
            // escape.
            out += "\\\\";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// limit counts the bytes kept; the note with the full size comes on top of it.
std::string Shortened(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, limit) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string PrintableValue(const std::string& text, size_t limit)
{
    // Shortening first means no escape is cut in half and the size quoted is that of the raw text;
    // escaping can then make the result up to four times as long.
    return Printable(Shortened(text, limit));
}

}  // namespace rsrc

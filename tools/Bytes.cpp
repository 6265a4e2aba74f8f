/*
 * Reads and writes fixed-width integers in a chosen byte order and formats numbers for messages.
 * Each Reader access passes through Need, which calls Fail to throw a FormatError when the bytes
 * are not all there. The Put functions overwrite bytes that must already exist, and the Append
 * functions grow the buffer and then use them.
 */
#include "tools/Bytes.h"

#include <cstdio>

namespace rsrc {

std::string FormatOffset(uint64_t offset)
{
    char text[64];
    std::snprintf(text, sizeof text, "%llu (0x%llx)", static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(offset));
    return text;
}

std::string Num(uint64_t value)
{
    return std::to_string(value);
}

std::string Hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string HexBytes(const uint8_t* data, uint64_t size, uint64_t count)
{
    std::string text;
    for (uint64_t i = 0; i < size && i < count; i++) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", data[i]);
        if (!text.empty())
            text += ' ';
        text += hex;
    }
    return text;
}

// what() carries the place and the fault, such as "offset 16 (0x10): bad size", while What() gives
// the fault alone.
FormatError::FormatError(uint64_t offset, const std::string& what)
    : std::runtime_error("offset " + FormatOffset(offset) + ": " + what),
      fOffset(offset),
      fWhat(what)
{
}

// at counts from the start of the view: with a base of 100, a fault at 8 is reported as 108.
void Reader::Fail(uint64_t at, const std::string& what) const
{
    throw FormatError(fBase + at, what);
}

void Reader::Need(uint64_t at, uint64_t size, const char* what) const
{
    if (!Fits(at, size, fSize)) {
        // With 10 bytes in the view, reading 4 at 8 reports 2 left. An offset past the end reports
        // 0, as the subtraction would wrap round.
        Fail(at, std::string(what) + ": needs " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                     ", only " + std::to_string(at < fSize ? fSize - at : 0) + " left");
    }
}

uint8_t Reader::U8(uint64_t at, const char* what) const
{
    Need(at, 1, what);
    return fData[at];
}

uint16_t Reader::U16(uint64_t at, const char* what) const
{
    Need(at, 2, what);
    const uint8_t* p = fData + at;
    return fEndian == Endian::Little ? static_cast<uint16_t>(p[0] | p[1] << 8)
                                     : static_cast<uint16_t>(p[1] | p[0] << 8);
}

uint32_t Reader::U32(uint64_t at, const char* what) const
{
    Need(at, 4, what);
    const uint8_t* p = fData + at;
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        int shift = fEndian == Endian::Little ? 8 * i : 8 * (3 - i);
        // The cast comes before the shift: a byte of 0x80 or more shifted by 24 would not fit an
        // int.
        value |= static_cast<uint32_t>(p[i]) << shift;
    }
    return value;
}

uint64_t Reader::U64(uint64_t at, const char* what) const
{
    Need(at, 8, what);
    const uint8_t* p = fData + at;
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) {
        int shift = fEndian == Endian::Little ? 8 * i : 8 * (7 - i);
        value |= static_cast<uint64_t>(p[i]) << shift;
    }
    return value;
}

// The pointer leads into the viewed bytes, not to a copy. A size of 0 is accepted right at the
// end.
const uint8_t* Reader::Span(uint64_t at, uint64_t size, const char* what) const
{
    Need(at, size, what);
    return fData + at;
}

void Put16(Bytes& out, uint64_t at, uint16_t value, Endian endian)
{
    for (int i = 0; i < 2; i++) {
        int shift = endian == Endian::Little ? 8 * i : 8 * (1 - i);
        // at() throws std::out_of_range instead of writing past the end. 0x1234 is stored as 34 12
        // in little order and 12 34 in big.
        out.at(at + i) = static_cast<uint8_t>(value >> shift);
    }
}

void Put32(Bytes& out, uint64_t at, uint32_t value, Endian endian)
{
    for (int i = 0; i < 4; i++) {
        int shift = endian == Endian::Little ? 8 * i : 8 * (3 - i);
        out.at(at + i) = static_cast<uint8_t>(value >> shift);
    }
}

void Append32(Bytes& out, uint32_t value, Endian endian)
{
    out.resize(out.size() + 4);
    Put32(out, out.size() - 4, value, endian);
}

void Append16(Bytes& out, uint16_t value, Endian endian)
{
    out.resize(out.size() + 2);
    Put16(out, out.size() - 2, value, endian);
}

}  // namespace rsrc

// Checked access to the bytes of an untrusted file, in either byte order.
// Every read names the offset it failed at; nothing reads past the end.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rsrc {

using Bytes = std::vector<uint8_t>;

enum class Endian { Little, Big };

// A fault in a file: where it is (from the start of the file) and what is wrong.
class FormatError : public std::runtime_error {
public:
    FormatError(uint64_t offset, const std::string& what);
    uint64_t Offset() const { return fOffset; }
    const std::string& What() const { return fWhat; }

private:
    uint64_t fOffset;
    std::string fWhat;
};

// "16404 (0x4014)"
std::string FormatOffset(uint64_t offset);
// "1f 8b 00 00", at most count bytes that exist.
std::string HexBytes(const uint8_t* data, uint64_t size, uint64_t count);

// The smallest multiple of a (a > 0) that is at least v; v must not be near
// the top of the range (callers pass file-bounded values).
constexpr uint64_t AlignUp(uint64_t v, uint64_t a)
{
    return (v + a - 1) / a * a;
}

// True when [offset, offset + size) lies inside [0, limit), without overflow.
constexpr bool Fits(uint64_t offset, uint64_t size, uint64_t limit)
{
    return offset <= limit && size <= limit - offset;
}

// A bounded view of bytes; base is the view's offset in the file, for messages.
class Reader {
public:
    Reader(const uint8_t* data, uint64_t size, Endian endian, uint64_t base = 0)
        : fData(data), fSize(size), fEndian(endian), fBase(base) {}

    uint64_t Size() const { return fSize; }
    uint64_t Base() const { return fBase; }
    Endian Order() const { return fEndian; }
    const uint8_t* Data() const { return fData; }

    // Each throws FormatError naming what when the bytes are not all there.
    uint8_t U8(uint64_t at, const char* what) const;
    uint16_t U16(uint64_t at, const char* what) const;
    uint32_t U32(uint64_t at, const char* what) const;
    uint64_t U64(uint64_t at, const char* what) const;
    const uint8_t* Span(uint64_t at, uint64_t size, const char* what) const;

    [[noreturn]] void Fail(uint64_t at, const std::string& what) const;

private:
    void Need(uint64_t at, uint64_t size, const char* what) const;

    const uint8_t* fData;
    uint64_t fSize;
    Endian fEndian;
    uint64_t fBase;
};

// A number for messages: decimal, and 0x-prefixed hexadecimal.
std::string Num(uint64_t value);
std::string Hex(uint64_t value);

void Put16(Bytes& out, uint64_t at, uint16_t value, Endian endian);
void Put32(Bytes& out, uint64_t at, uint32_t value, Endian endian);
void Append32(Bytes& out, uint32_t value, Endian endian);
void Append16(Bytes& out, uint16_t value, Endian endian);

}  // namespace rsrc

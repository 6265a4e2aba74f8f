/*
 * Describes a module file as text without running it: the bytes are read into memory, the
 * resources and, for an ELF file, the dynamic section are decoded, and the result is printed.
 * ShowInfo drives this and owns the string that DescribeElf and DescribeValue append to. A
 * rsrc::FormatError raised on the way ends in ShowInfo's handler, before anything has gone to
 * standard output. Names and texts found in the file pass through Printable or Quoted before they
 * are added.
 */
#include "host/linux/Info.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/Elf.h"
#include "tools/FileIo.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

namespace host {

namespace {

// The attribute has the compiler check the arguments against the format string. In this position
// it is accepted on a declaration but not on a definition, so the two are apart.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats in two passes: the first only measures, the second writes into a string of that length.
// The first vsnprintf uses up its va_list, so the second needs the copy made beforehand. A failed
// measurement gives a negative length and so an empty string.
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra 1 is for the closing null, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string Quoted(const std::string& text)
{
    return "\"" + rsrc::Printable(text) + "\"";
}

const char* FileTypeName(uint16_t type)
{
    switch (type) {
    case ET_REL: return "relocatable object";
    case ET_EXEC: return "executable";
    case ET_DYN: return "shared object";
    case ET_CORE: return "core file";
    default: return "ELF file of unknown type";
    }
}

std::string MachineName(uint16_t machine)
{
    switch (machine) {
    case EM_X86_64: return "x86-64";
    case EM_386: return "i386";
    case EM_AARCH64: return "AArch64";
    case EM_ARM: return "ARM";
    case EM_PPC: return "PowerPC";
    default: return Format("machine %u", machine);
    }
}

// Terminal pictures of icons: colour when the output is a terminal that
// takes it, two characters a pixel otherwise.
bool UseColour()
{
    const char* term = std::getenv("TERM");
    // NO_COLOR counts by being set, even to an empty value, and a missing TERM is treated like a
    // dumb terminal.
    return isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr && term != nullptr &&
           std::strcmp(term, "dumb") != 0;
}

const char kIconLegend[] =
    "      (.. transparent, ## black, :: ++ greys, WW white, BB bb blue, RR rr red, GG gg green, "
    "?? colours not known)\n";

// Two characters for one colour index. The order of the tests matters: rgb has no value until
// KnownColour fills it, and 63 must be caught as white before the last range, which would show it
// as green. Below 32 are greys, 32 to 41 blues, 42 to 51 reds.
const char* PixelText(uint8_t index)
{
    uint8_t rgb[3];
    if (index == rsrc::kTransparent)
        return "..";
    if (!rsrc::KnownColour(index, rgb))
        return "??";
    if (index == 0)
        return "##";
    if (index < 32)
        return rgb[0] < 128 ? "::" : "++";
    if (index == 63)
        return "WW";
    // ORing the components gives a number at least as large as the largest of them, so a single
    // component of 155 or more makes the pixel bright.
    bool bright = (rgb[0] | rgb[1] | rgb[2]) >= 155;
    if (index < 42)
        return bright ? "BB" : "bb";
    if (index < 52)
        return bright ? "RR" : "rr";
    return bright ? "GG" : "gg";
}

// An SGR colour for one pixel; empty for transparent.
std::string PixelColour(uint8_t index, bool foreground)
{
    if (index == rsrc::kTransparent)
        return "";
    // KnownColour's result is not looked at here, so magenta is what shows if it leaves rgb as it
    // was.
    uint8_t rgb[3] = {255, 0, 255};
    rsrc::KnownColour(index, rgb);
    // In the escape sequence 38 selects the foreground and 48 the background; the 2 after it
    // announces red, green and blue as three numbers.
    return Format("\x1b[%d;2;%u;%u;%um", foreground ? 38 : 48, rgb[0], rgb[1], rgb[2]);
}

// Appends the picture to out, row by row; pixels must hold side * side indices. The colour form
// reads rows in pairs, so there side must be even as well.
void DrawIcon(std::string& out, const rsrc::Bytes& pixels, int side, bool colour)
{
    if (!colour) {
        for (int y = 0; y < side; y++) {
            out += "      ";
            for (int x = 0; x < side; x++)
                out += PixelText(pixels[y * side + x]);
            out += "\n";
        }
        out += kIconLegend;
        return;
    }
    // Two pixel rows a line: the upper half block takes the top pixel as its
    // foreground and the bottom pixel as its background.
    for (int y = 0; y < side; y += 2) {
        out += "      ";
        for (int x = 0; x < side; x++) {
            uint8_t top = pixels[y * side + x];
            uint8_t bottom = pixels[(y + 1) * side + x];
            if (top == rsrc::kTransparent && bottom == rsrc::kTransparent) {
                out += " ";
            } else if (top == rsrc::kTransparent) {
                // The top half must stay the terminal's own background, so the lower half block is
                // used and the bottom pixel becomes its foreground.
                out += PixelColour(bottom, true) + "\u2584\x1b[0m";
            } else {
                // For a transparent bottom pixel PixelColour gives an empty string, which leaves
                // the background unset. The reset after the block keeps this cell's colours out of
                // the next one.
                out += PixelColour(top, true) + PixelColour(bottom, false) + "\u2580\x1b[0m";
            }
        }
        out += "\n";
    }
}

std::string VersionLine(const rsrc::VersionInfo& v)
{
    // A variety without a name is shown by its number, as in "variety 9". The temporary string
    // behind c_str() lives until the whole return expression is done, so Format can still read it.
    const char* variety = rsrc::VarietyName(v.variety);
    return Format("%u.%u.%u %s%s internal %u, ", v.major, v.middle, v.minor,
                  variety != nullptr ? variety : "variety ",
                  variety != nullptr ? "" : std::to_string(v.variety).c_str(), v.internal) +
           Quoted(v.shortInfo) + ", " + Quoted(v.longInfo);
}

// The decoded value of one resource, indented under its line.
void DescribeValue(std::string& out, const rsrc::Resource& r, bool colour)
{
    rsrc::CheckResource(r);
    const uint64_t size = r.data.size();
    // The side doubles as the test: 0 means the type is no icon, and the next cases are tried.
    if (int side = rsrc::IconSide(r.type)) {
        out += Format("      %dx%d icon, colour-mapped:\n", side, side);
        DrawIcon(out, r.data, side, colour);
    } else if (r.type == rsrc::kTypeMime) {
        out += "      " + Quoted(rsrc::DecodeMime(r.data.data(), size, r.offset)) + "\n";
    } else if (r.type == rsrc::kTypeVersion) {
        rsrc::VersionInfo app = rsrc::DecodeVersion(r.data.data(), size, r.offset);
        // The system's record follows the application's directly, so the data pointer and the file
        // offset both move on by one record size.
        rsrc::VersionInfo sys = rsrc::DecodeVersion(r.data.data() + rsrc::kVersionRecordSize,
                                                    rsrc::kVersionRecordSize,
                                                    r.offset + rsrc::kVersionRecordSize);
        out += "      application version " + VersionLine(app) + "\n";
        out += "      system version " + VersionLine(sys) + "\n";
    } else if (r.type == rsrc::kTypeMessage) {
        rsrc::MessageSummary m = rsrc::DecodeMessage(r.data.data(), size, r.offset);
        std::string code = std::to_string(m.what);
        // The code is repeated as characters when it is not 0 and its type name is exactly four
        // long.
        if (m.what != 0 && rsrc::TypeName(m.what).size() == 4)
            code += " ('" + rsrc::TypeName(m.what) + "')";
        out += Format("      flattened message: command code %s, %u field%s, flags 0x%02x, checksum 0x%08x%s\n",
                      code.c_str(), m.fieldCount, m.fieldCount == 1 ? "" : "s", m.flags,
                      m.storedChecksum,
                      m.storedChecksum == m.computedChecksum ? " (matches)" : " (does not match)");
    } else {
        // Other types appear as hex bytes. The 32 given to HexBytes and the 32 that decides on the
        // dots are one limit and must change together.
        out += "      " + rsrc::HexBytes(r.data.data(), size, 32) + (size > 32 ? " ...\n" : "\n");
    }
}

// Appends what the dynamic section tells of names, libraries and symbols. bytes must be the buffer
// that elf was read from, since both are used together for further reads.
void DescribeElf(std::string& out, const rsrc::Bytes& bytes, const rsrc::ElfImage& elf)
{
    const uint8_t* data = bytes.data();
    const uint64_t size = bytes.size();
    rsrc::DynamicInfo dyn = rsrc::ReadDynamic(data, size, elf);
    if (!dyn.hasDynamic) {
        out += "no dynamic section\n";
        return;
    }
    out += "soname: " + (dyn.hasSoname ? Quoted(dyn.soname) : std::string("(none)")) + "\n";
    out += "needed:";
    for (size_t i = 0; i < dyn.needed.size(); i++)
        out += (i == 0 ? " " : ", ") + rsrc::Printable(dyn.needed[i]);
    out += dyn.needed.empty() ? " (none)\n" : "\n";
    for (const std::string& path : dyn.runpath)
        out += "runpath: " + rsrc::Printable(path) + "\n";
    out += Format("exports: %zu\n", dyn.exports.size());
    // The exports are gone through twice: first for the widest name, then to print them with the
    // kinds in one column. The width is that of the Printable form, which is what gets padded.
    size_t width = 0;
    for (const rsrc::ElfSymbol& s : dyn.exports)
        width = std::max(width, rsrc::Printable(s.name).size());
    for (const rsrc::ElfSymbol& s : dyn.exports) {
        std::string name = rsrc::Printable(s.name);
        name.resize(width, ' ');
        const char* kind = s.type == STT_FUNC     ? "function"
                           : s.type == STT_OBJECT ? "data"
                           : s.type == STT_TLS    ? "thread-local data"
                                                  : "symbol";
        std::string line = "  " + name + "  " + kind;
        line += Format(", %llu bytes", static_cast<unsigned long long>(s.size));
        std::string section = rsrc::SectionName(data, size, elf, s.section);
        if (!section.empty())
            line += " in " + rsrc::Printable(section);
        if (s.binding == STB_WEAK)
            line += ", weak";
        // Data of an integer's size is shown as a signed number in the file's own byte order: a
        // single byte 0xff prints as -1. Data of other sizes, say 12 bytes, gets no value.
        if (s.type == STT_OBJECT && (s.size == 1 || s.size == 2 || s.size == 4 || s.size == 8)) {
            rsrc::Bytes value = rsrc::SymbolBytes(data, size, elf, s);
            rsrc::Reader r(value.data(), value.size(), elf.endian);
            int64_t v = s.size == 1   ? static_cast<int8_t>(r.U8(0, "value"))
                        : s.size == 2 ? static_cast<int16_t>(r.U16(0, "value"))
                        : s.size == 4 ? static_cast<int32_t>(r.U32(0, "value"))
                                      : static_cast<int64_t>(r.U64(0, "value"));
            line += Format(", value %lld", static_cast<long long>(v));
        }
        out += line + "\n";
    }
    out += Format("imports: %llu symbols\n", static_cast<unsigned long long>(dyn.importCount));
}

}  // namespace

// Returns 0 on success, 1 when standard output cannot be written and 2 when the file cannot be
// read or decoded. Messages go to standard error.
int ShowInfo(const std::string& path, const char* program)
{
    rsrc::Bytes bytes;
    std::string error;
    uint64_t fileSize = 0;
    if (!rsrc::ReadFile(path, &bytes, &error, rsrc::ReadAs::Module, &fileSize)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    }
    // Everything is gathered first, so a bad file prints one line and nothing else.
    std::string out;
    // The describing is inside the try too, because DescribeElf and DescribeValue decode further
    // parts of the file.
    try {
        rsrc::ResourceFile file = rsrc::ReadResources(bytes.data(), bytes.size());
        if (file.elf) {
            const rsrc::ElfImage& elf = *file.elf;
            out += Format("%s: ELF %d-bit %s-endian %s, %s, %zu bytes\n",
                          rsrc::Printable(path).c_str(), elf.is64 ? 64 : 32,
                          elf.endian == rsrc::Endian::Little ? "little" : "big",
                          FileTypeName(elf.fileType), MachineName(elf.machine).c_str(),
                          static_cast<size_t>(fileSize));
            DescribeElf(out, bytes, elf);
        } else {
            out += Format("%s: resource file, %zu bytes\n", rsrc::Printable(path).c_str(),
                          static_cast<size_t>(fileSize));
        }
        if (!file.hasBlock) {
            out += "resources: none\n";
        } else {
            // The block is counted from its start to the end of the file: in a file of 10240 bytes
            // with the block at 8192 it is 2048 bytes.
            out += Format("resources: %zu, block at offset %s, %llu bytes\n", file.resources.size(),
                          rsrc::FormatOffset(file.blockStart).c_str(),
                          static_cast<unsigned long long>(fileSize - file.blockStart));
            const bool colour = UseColour();
            for (const rsrc::Resource& r : file.resources) {
                out += Format("  %-4s %6d  %-18s %5zu bytes\n", rsrc::TypeName(r.type).c_str(), r.id,
                              r.name.empty() ? "(no name)" : Quoted(r.name).c_str(), r.data.size());
                DescribeValue(out, r, colour);
            }
        }
    } catch (const rsrc::FormatError& e) {
        std::fprintf(stderr, "%s: %s: %s\n", program, rsrc::Printable(path).c_str(), e.what());
        return 2;
    }
    // fputs may only fill stdio's buffer, so a full disk can first show at the flush; both results
    // are checked.
    if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace host

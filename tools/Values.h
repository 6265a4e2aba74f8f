// The values the module's resources hold: a flattened message, version
// records, MIME strings and colour-mapped icons. Decoders take untrusted
// bytes and throw FormatError naming the offset (base + position).
#pragma once

#include <cstdint>
#include <string>

#include "tools/Bytes.h"
#include "tools/ResourceBlock.h"

namespace rsrc {

constexpr uint32_t kTypeMessage = TypeCode("MSGG");
constexpr uint32_t kTypeLargeIcon = TypeCode("ICON");
constexpr uint32_t kTypeMiniIcon = TypeCode("MICN");
constexpr uint32_t kTypeMime = TypeCode("MIMS");
constexpr uint32_t kTypeVersion = TypeCode("APPV");

// --- flattened message (the older, packed format) ---

constexpr uint64_t kEmptyMessageSize = 18;

// A message with this command code and no fields.
Bytes EmptyMessage(uint32_t what);

struct MessageSummary {
    uint32_t what = 0;
    uint8_t flags = 0;
    uint32_t fieldCount = 0;
    uint32_t storedChecksum = 0;
    uint32_t computedChecksum = 0;
};

MessageSummary DecodeMessage(const uint8_t* data, uint64_t size, uint64_t base);

// --- version records ---

constexpr uint64_t kVersionRecordSize = 340;
constexpr uint64_t kShortInfoSize = 64;
constexpr uint64_t kLongInfoSize = 256;

struct VersionInfo {
    uint32_t major = 0;
    uint32_t middle = 0;
    uint32_t minor = 0;
    uint32_t variety = 0;
    uint32_t internal = 0;
    std::string shortInfo;
    std::string longInfo;
};

// 340 bytes; throws std::invalid_argument when a string does not fit with its NUL.
Bytes EncodeVersion(const VersionInfo& version);
VersionInfo DecodeVersion(const uint8_t* data, uint64_t size, uint64_t base);

// "development" ... "final", or null for an unknown code.
const char* VarietyName(uint32_t variety);
// Accepts those names and the B_APPV_* spellings.
bool ParseVariety(const std::string& text, uint32_t* variety);

// --- MIME strings ---

constexpr uint64_t kMaxMimeSize = 240;  // with its NUL

std::string DecodeMime(const uint8_t* data, uint64_t size, uint64_t base);

// --- icons ---

constexpr uint8_t kTransparent = 255;

// The colour of a colour-map index whose value is known for certain:
// greys 0-31, the three ten-step ramps 32-61, white 63. False otherwise.
bool KnownColour(uint8_t index, uint8_t rgb[3]);

// Side of a square icon of this type (32, 16), or 0.
int IconSide(uint32_t type);

// The module-level checks for the resource types the platform reads
// (icon, message, version, MIME sizes and contents). Throws FormatError.
void CheckResource(const Resource& resource);

// Bytes fit for a terminal: printable ASCII kept, the rest as \xHH.
std::string Printable(const std::string& text);
// A value from the environment or the command line as a message quotes it:
// its first limit bytes and how long it was, when longer, so that one line
// stays a line.
std::string Shortened(const std::string& text, size_t limit = 80);
// The same, fit for a terminal.
std::string PrintableValue(const std::string& text, size_t limit = 80);

}  // namespace rsrc

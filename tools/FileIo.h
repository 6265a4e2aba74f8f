// Whole-file reads and writes for the resource tools. A written file appears
// whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/Bytes.h"

namespace rsrc {

// Files larger than this are refused rather than read into memory.
constexpr uint64_t kMaxFileSize = 1ull << 30;

enum class ReadAs {
    Text,            // any regular file
    Module,          // an ELF file or a resource file: its first bytes are
                     // checked before the rest is read
    ModuleNoFollow,  // the same, and a symbolic link is refused
};

// A further check of a module's bytes; throws FormatError.
using ModuleCheck = std::function<void(const uint8_t* data, uint64_t size)>;

// false with "PATH: reason" in error. A module is read only as far as its
// headers say ReadResources needs, and those bytes are tried with it (with
// check instead, when given): a long tail past the resources costs nothing.
// A file whose ELF headers are damaged is refused from what they say; one
// whose other headers or trial fail there is read whole, so that its fault
// is reported as ever.
// fileSize, given, gets the size of the whole file.
bool ReadFile(const std::string& path, Bytes* contents, std::string* error,
              ReadAs as = ReadAs::Module, uint64_t* fileSize = nullptr,
              const ModuleCheck& check = {});
bool ReadTextFile(const std::string& path, std::string* contents, std::string* error);
// Anything at all by that name, a dangling link too.
bool FileExists(const std::string& path);

// Writes contents to path through files::AtomicFile, which describes what
// happens to links, devices and "-".
bool WriteFileAtomically(const std::string& path, const Bytes& contents, std::string* error);

}  // namespace rsrc

// Whole-file reads and writes for the resource tools. A written file appears
// whole or not at all.
#pragma once

#include <cstdint>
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

// false with "PATH: reason" in error.
bool ReadFile(const std::string& path, Bytes* contents, std::string* error,
              ReadAs as = ReadAs::Module);
bool ReadTextFile(const std::string& path, std::string* contents, std::string* error);
// Anything at all by that name, a dangling link too.
bool FileExists(const std::string& path);

// Writes contents to path through files::AtomicFile, which describes what
// happens to links, devices and "-".
bool WriteFileAtomically(const std::string& path, const Bytes& contents, std::string* error);

}  // namespace rsrc

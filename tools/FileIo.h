// Whole-file reads and writes for the resource tools. A written file appears
// whole or not at all: it goes to a temporary file beside the target and is
// renamed into place.
#pragma once

#include <cstdint>
#include <string>

#include "tools/Bytes.h"

namespace rsrc {

// Files larger than this are refused rather than read into memory.
constexpr uint64_t kMaxFileSize = 1ull << 30;

// false with "PATH: reason" in error.
bool ReadFile(const std::string& path, Bytes* contents, std::string* error);
bool ReadTextFile(const std::string& path, std::string* contents, std::string* error);
bool FileExists(const std::string& path);

// Replaces path with contents. An existing file keeps its permission bits;
// a new one gets 0666 less the umask.
bool WriteFileAtomically(const std::string& path, const Bytes& contents, std::string* error);

}  // namespace rsrc

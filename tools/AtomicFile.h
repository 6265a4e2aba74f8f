// An output file that appears whole or not at all: written to a temporary
// file beside it, renamed into place on Commit, removed otherwise. Pipes and
// devices, which cannot be replaced, are written straight through. A file
// that is replaced keeps its permission bits; a new one gets 0666 less umask. A file
// that is replaced keeps its permission bits; a new one gets 0666 less umask.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace files {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // false with a one-line reason naming path.
    bool Open(const std::string& path, std::string* error);
    std::FILE* File() { return fFile; }
    // Writes all of data; false (and the file is spoilt) when it could not.
    bool Write(const void* data, size_t size);
    bool IsOpen() const { return fFile != nullptr; }
    bool Commit(std::string* error);
    void Discard();

private:
    std::string fPath;
    std::string fTarget;     // the file the path names, links followed
    std::string fTemporary;  // empty when writing straight through
    std::FILE* fFile = nullptr;
    std::vector<char> fBuffer;
};

}  // namespace files

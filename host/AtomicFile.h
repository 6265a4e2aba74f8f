// An output file that appears whole or not at all: written to a temporary
// file beside it, renamed into place on Commit, removed otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // false with a one-line reason naming path.
    bool Open(const std::string& path, std::string* error);
    std::FILE* File() { return fFile; }
    bool IsOpen() const { return fFile != nullptr; }
    bool Commit(std::string* error);
    void Discard();

private:
    std::string fPath;
    std::string fTemporary;
    std::FILE* fFile = nullptr;
    std::vector<char> fBuffer;
};

}  // namespace host

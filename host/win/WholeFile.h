// An output file written whole or not at all: the text goes to a new file in
// the same folder, moved over the name only once everything is written.
#pragma once

#include <cstdio>
#include <string>

namespace scr {

class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();  // not committed: the new file is removed, the old one stays
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // path is UTF-8. False with a reason naming it.
    bool Open(const std::string& path, std::string* error);
    std::FILE* Stream() { return fStream; }
    bool Commit(std::string* error);

private:
    void Discard();

    std::string fPath;
    std::wstring fTemporary;
    std::FILE* fStream = nullptr;
};

}  // namespace scr

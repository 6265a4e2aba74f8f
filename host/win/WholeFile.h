// An output file written whole or not at all: the text goes to a new file in
// the same folder, moved over the name only once everything is written.
#pragma once

#include <cstdio>
#include <string>

namespace scr {

// Whether two UTF-8 paths name one file: the same full path, in any case or
// spelling, or one existing file reached by both (a hard link).
bool SameDestination(const std::string& a, const std::string& b);

class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();  // not committed: the new file is removed, the old one stays
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // path is UTF-8. False with a reason naming it; an existing file the
    // user could not write (read-only, or denied) is refused and left alone.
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

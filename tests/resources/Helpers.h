// What the resource tests share: digests, hex, files, running the tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/Bytes.h"
#include "tools/ResourceBlock.h"

namespace rsrc_test {

std::string Sha256(const rsrc::Bytes& bytes);
// "00 10 4F 44 ..." (any spacing, either case) to bytes.
rsrc::Bytes FromHex(const std::string& hex);
rsrc::Bytes Repeat(const rsrc::Bytes& unit, size_t times);
rsrc::Bytes Concat(std::initializer_list<rsrc::Bytes> parts);
rsrc::Bytes Text(const std::string& text);  // the characters, no NUL

rsrc::Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const rsrc::Bytes& bytes);

// A fresh directory for one test, removed by its destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return fPath; }
    std::string File(const std::string& name) const { return fPath + "/" + name; }
    std::vector<std::string> List() const;

private:
    std::string fPath;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] with the arguments, standard output and error captured.
RunResult RunCommand(const std::vector<std::string>& argv);

// The module's six resources with reference inputs: both
// icons transparent, the empty message, the two strings, the application
// version record and a zero system record.
std::vector<rsrc::Resource> VectorResources();

// An i386 shared object shaped like one GNU ld makes:
// 13 192 bytes, four loadable segments aligned to 4096, 14 section headers
// of 40 bytes at 12 632.
rsrc::Bytes ExampleElf32();

// The needed libraries without the sanitizer runtimes a sanitizer build
// puts first.
std::vector<std::string> WithoutSanitizerRuntimes(const std::vector<std::string>& needed);

// Sets the info table's checksum to match its contents again, for tampered
// blocks that should fail on something else.
void FixChecksum(rsrc::Bytes& file, uint64_t blockStart);

}  // namespace rsrc_test

/*
 * Builds the inputs and does the file and process work for the resource tests. The byte helpers
 * FromHex, Repeat, Concat and Text each return a new vector, so expected blocks can be composed
 * from nested calls. VectorResources and ExampleElf32 supply fixed inputs whose sizes and offsets
 * the tests repeat as literal numbers, so changing either means changing those tests. Failures in
 * the file, digest and process helpers are thrown as exceptions, which end the running test.
 * RunCommand builds on TempDir and ReadAll to collect a child's output.
 */
#include "tests/resources/Helpers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/Values.h"

// POSIX leaves this declaration to the program. RunCommand passes it on so that the child gets the
// test's own environment.
extern char** environ;

namespace rsrc_test {

std::string Sha256(const rsrc::Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    std::string hex;
    for (unsigned int i = 0; i < length; i++) {
        // Two digits and the terminating NUL that snprintf writes.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Whatever is not a hex digit is dropped, so spacing is free, but stray letters from a to f would
// count as digits. Digits are paired after the filtering, so "E9 03" and "E903" give the same two
// bytes.
rsrc::Bytes FromHex(const std::string& hex)
{
    rsrc::Bytes out;
    std::string digits;
    for (char c : hex) {
        // isxdigit is undefined for negative values, which a plain char may hold.
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd hex: " + hex);
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

rsrc::Bytes Repeat(const rsrc::Bytes& unit, size_t times)
{
    rsrc::Bytes out;
    for (size_t i = 0; i < times; i++)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

rsrc::Bytes Concat(std::initializer_list<rsrc::Bytes> parts)
{
    rsrc::Bytes out;
    for (const rsrc::Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies by length, so a NUL inside the string is kept.
rsrc::Bytes Text(const std::string& text)
{
    return rsrc::Bytes(text.begin(), text.end());
}

rsrc::Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return rsrc::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const rsrc::Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and the write does nothing, so this one
    // check covers both.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rsrc-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the directory, so it needs the
    // writable buffer, and the path is taken from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    fPath = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports failures without throwing a filesystem_error, which would
    // end the program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
}

std::vector<std::string> TempDir::List() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fPath))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

// The child writes to two files rather than pipes, so it can't block on a full pipe while the
// parent waits. argv must not be empty, and argv[0] has to be a path, because posix_spawn does not
// search PATH.
RunResult RunCommand(const std::vector<std::string>& argv)
{
    TempDir dir;
    const std::string outPath = dir.File("out");
    const std::string errPath = dir.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the spawn. The cast only meets the
    // signature.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    if (spawned != 0)
        throw std::runtime_error("cannot run " + argv[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gets 128 plus the signal number, as in a shell: signal 6 gives
    // 134.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after waitpid, when the child has finished writing, and before dir's destructor deletes
    // the files.
    rsrc::Bytes out = ReadAll(outPath);
    rsrc::Bytes err = ReadAll(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

std::vector<rsrc::Resource> VectorResources()
{
    rsrc::VersionInfo app;
    app.major = 1;
    app.middle = 1;
    app.shortInfo = "Quorvels Screensaver";
    app.longInfo = "Quorvels Screensaver, v:1.10";
    rsrc::Bytes version = rsrc::EncodeVersion(app);
    // Appends the second, system record as zeros, doubling 340 bytes to 680.
    version.resize(2 * rsrc::kVersionRecordSize, 0);
    rsrc::Bytes sig = Text("application/x-vnd.kelvop-quorvels");
    sig.push_back(0);
    rsrc::Bytes type = Text("application/x-vnd.Be-elfexecutable");
    type.push_back(0);
    return {
        {rsrc::kTypeMessage, 1, "BEOS:FILE_TYPES", rsrc::EmptyMessage(0)},
        {rsrc::kTypeLargeIcon, 101, "BEOS:L:STD_ICON", rsrc::Bytes(1024, 0xFF)},
        {rsrc::kTypeMiniIcon, 101, "BEOS:M:STD_ICON", rsrc::Bytes(256, 0xFF)},
        {rsrc::kTypeMime, 1, "BEOS:APP_SIG", sig},
        {rsrc::kTypeMime, 2, "BEOS:TYPE", type},
        {rsrc::kTypeVersion, 1, "BEOS:APP_VERSION", version},
    };
}

// The seven program headers run from 52 to 276, and the 14 section headers fill the file exactly
// from 12632 to 13192. Fields not set stay zero.
rsrc::Bytes ExampleElf32()
{
    using rsrc::Endian;
    rsrc::Bytes f(13192, 0);
    const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
    std::copy(ident, ident + 16, f.begin());
    rsrc::Put16(f, 16, 3, Endian::Little);        // ET_DYN
    rsrc::Put16(f, 18, 3, Endian::Little);        // EM_386
    rsrc::Put32(f, 20, 1, Endian::Little);
    rsrc::Put32(f, 28, 52, Endian::Little);       // e_phoff
    rsrc::Put32(f, 32, 12632, Endian::Little);    // e_shoff
    rsrc::Put16(f, 40, 52, Endian::Little);       // e_ehsize
    rsrc::Put16(f, 42, 32, Endian::Little);
    rsrc::Put16(f, 44, 7, Endian::Little);
    rsrc::Put16(f, 46, 40, Endian::Little);
    rsrc::Put16(f, 48, 14, Endian::Little);
    // Four PT_LOAD aligned 0x1000, then segments aligned 0x4, 0x10, 0x1.
    const uint32_t aligns[7] = {0x1000, 0x1000, 0x1000, 0x1000, 0x4, 0x10, 0x1};
    const uint32_t types[7] = {1, 1, 1, 1, 2, 0x6474e550, 0x6474e551};
    for (int i = 0; i < 7; i++) {
        uint64_t p = 52 + 32 * i;
        rsrc::Put32(f, p, types[i], Endian::Little);
        // The first four segments start at 0, 0x1000, 0x2000 and 0x3000. The last of them ends at
        // 0x3100 = 12544, before the section headers, so no segment moves the image's end.
        rsrc::Put32(f, p + 4, 0x1000 * (i < 4 ? i : 1), Endian::Little);  // p_offset
        rsrc::Put32(f, p + 16, 0x100, Endian::Little);                     // p_filesz
        rsrc::Put32(f, p + 28, aligns[i], Endian::Little);
    }
    // Section headers: the null one, then PROGBITS inside the file.
    for (int i = 1; i < 14; i++) {
        uint64_t s = 12632 + 40 * i;
        rsrc::Put32(f, s + 4, 1, Endian::Little);
        rsrc::Put32(f, s + 16, 0x400 + 0x100 * i, Endian::Little);
        rsrc::Put32(f, s + 20, 0x80, Endian::Little);
    }
    return f;
}

std::vector<std::string> WithoutSanitizerRuntimes(const std::vector<std::string>& needed)
{
    std::vector<std::string> kept;
    for (const std::string& name : needed) {
        // rfind with position 0 tests for a prefix, so names with a version suffix are dropped
        // too. The order of the rest is kept.
        if (name.rfind("libasan.so", 0) != 0 && name.rfind("libubsan.so", 0) != 0)
            kept.push_back(name);
    }
    return kept;
}

// The block must be little-endian and its table offset and size valid, since both are read from
// the block. The checksum sits 8 bytes before the table's end and covers all that precedes it: a
// 216-byte table is summed over 208 bytes. Call it after the last change to the table.
void FixChecksum(rsrc::Bytes& file, uint64_t blockStart)
{
    rsrc::Reader r(file.data() + blockStart, file.size() - blockStart, rsrc::Endian::Little);
    uint64_t offset = r.U32(0xBC, "info table offset");
    uint64_t size = r.U32(0xC0, "info table size");
    uint64_t end = blockStart + offset + size - 8;
    rsrc::Put32(file, end, rsrc::Checksum(file.data() + blockStart + offset, size - 8),
                rsrc::Endian::Little);
}

}  // namespace rsrc_test

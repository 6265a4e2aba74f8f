#include "tools/FileIo.h"

#include "tools/AtomicFile.h"
#include "tools/Elf.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace rsrc {

namespace {

std::string Reason(const std::string& path, const std::string& what)
{
    return Printable(path) + ": " + what;
}

// Reads exactly size bytes (fewer only at the end of the file) onto out.
bool ReadSome(int fd, uint64_t size, Bytes* out, std::string* why)
{
    uint8_t buffer[1 << 16];
    while (size > 0) {
        ssize_t n = read(fd, buffer, size < sizeof buffer ? size_t(size) : sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *why = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        out->insert(out->end(), buffer, buffer + n);
        size -= uint64_t(n);
    }
    return true;
}

}  // namespace

bool ReadFile(const std::string& path, Bytes* contents, std::string* error, ReadAs as)
{
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (as == ReadAs::ModuleNoFollow)
        flags |= O_NOFOLLOW;
    int fd = open(path.c_str(), flags);
    if (fd < 0) {
        *error = Reason(path, errno == ELOOP && as == ReadAs::ModuleNoFollow
                                  ? "is a symbolic link; name the file itself"
                                  : std::strerror(errno));
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = Reason(path, std::strerror(errno));
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = Reason(path, "not a regular file");
        close(fd);
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
        *error = Reason(path, "too large (" + std::to_string(info.st_size) + " bytes, at most " +
                                  std::to_string(kMaxFileSize) + ")");
        close(fd);
        return false;
    }
    contents->clear();
    std::string why;
    bool ok = true;
    if (as != ReadAs::Text) {
        // The first bytes say whether the rest is worth reading.
        ok = ReadSome(fd, 4, contents, &why);
        if (ok && !LooksLikeElf(contents->data(), contents->size()) &&
            !(contents->size() == 4 && std::memcmp(contents->data(), "RS\0\0", 4) == 0)) {
            try {
                ReadResources(contents->data(), contents->size());
            } catch (const FormatError& e) {
                why = e.what();
            }
            ok = false;
        }
    }
    // One byte past the size taken from fstat shows a file that grew meanwhile.
    if (ok)
        ok = ReadSome(fd, uint64_t(info.st_size) + 1 - contents->size(), contents, &why);
    if (ok && contents->size() > static_cast<uint64_t>(info.st_size)) {
        why = "changed while it was read";
        ok = false;
    }
    close(fd);
    if (!ok)
        *error = Reason(path, why);
    return ok;
}

bool ReadTextFile(const std::string& path, std::string* contents, std::string* error)
{
    Bytes bytes;
    if (!ReadFile(path, &bytes, error, ReadAs::Text))
        return false;
    contents->assign(bytes.begin(), bytes.end());
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool WriteFileAtomically(const std::string& path, const Bytes& contents, std::string* error)
{
    files::AtomicFile file;
    std::string why;
    if (!file.Open(path, &why) || !file.Write(contents.data(), contents.size()) ||
        !file.Commit(&why)) {
        // "cannot write PATH: reason" as PATH: reason, the tools' own form.
        const std::string prefix = "cannot write " + Printable(path) + ": ";
        if (why.rfind(prefix, 0) == 0)
            why = why.substr(prefix.size());
        *error = Reason(path, "cannot write: " + why);
        return false;
    }
    return true;
}

}  // namespace rsrc

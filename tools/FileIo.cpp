#include "tools/FileIo.h"

#include "tools/AtomicFile.h"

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
    return path + ": " + what;
}

}  // namespace

bool ReadFile(const std::string& path, Bytes* contents, std::string* error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = Reason(path, std::strerror(errno));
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
    uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = Reason(path, std::strerror(errno));
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        contents->insert(contents->end(), buffer, buffer + n);
        if (contents->size() > kMaxFileSize) {
            *error = Reason(path, "too large");
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool ReadTextFile(const std::string& path, std::string* contents, std::string* error)
{
    Bytes bytes;
    if (!ReadFile(path, &bytes, error))
        return false;
    contents->assign(bytes.begin(), bytes.end());
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool WriteFileAtomically(const std::string& path, const Bytes& contents, std::string* error)
{
    files::AtomicFile file;
    std::string why;
    if (!file.Open(path, &why) || !file.Write(contents.data(), contents.size()) ||
        !file.Commit(&why)) {
        // "cannot write PATH: reason" as PATH: reason, the tools' own form.
        const std::string prefix = "cannot write " + path + ": ";
        if (why.rfind(prefix, 0) == 0)
            why = why.substr(prefix.size());
        *error = Reason(path, "cannot write: " + why);
        return false;
    }
    return true;
}

}  // namespace rsrc

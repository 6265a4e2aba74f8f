#include "tools/FileIo.h"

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

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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
    mode_t mode;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = Reason(path, "is a directory");
            return false;
        }
        mode = info.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = Reason(path, std::string("cannot write: ") + std::strerror(errno));
        return false;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, contents.data(), contents.size()) &&
              fsync(fd) == 0;
    int saved = errno;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(name.data(), path.c_str()) == 0)
        return true;
    if (!ok && saved != 0)
        errno = saved;
    *error = Reason(path, std::string("cannot write: ") + std::strerror(errno));
    unlink(name.data());
    return false;
}

}  // namespace rsrc

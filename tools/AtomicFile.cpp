#include "tools/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files {

namespace {

// Through a symbolic link the file it names is replaced, not the link, even
// when that file does not exist yet.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; hops++) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        char link[PATH_MAX];
        ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length <= 0)
            break;
        link[length] = '\0';
        size_t slash = path.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            path = link;
        else
            path = path.substr(0, slash + 1) + link;
    }
    return path;
}

}  // namespace

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Open(const std::string& path, std::string* error)
{
    Discard();
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = "cannot write " + path + ": it is a directory";
            return false;
        }
        // A pipe or a device (/dev/stdout, a FIFO) is written as a stream;
        // renaming over it would replace it with a file.
        if (!S_ISREG(info.st_mode)) {
            fFile = std::fopen(path.c_str(), "wb");
            if (fFile == nullptr) {
                *error = "cannot write " + path + ": " + std::strerror(errno);
                return false;
            }
            fPath = path;
            return true;
        }
    }
    std::string target = FollowLinks(path);

    std::string pattern = target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the usual one.
    mode_t mode;
    struct stat old;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    fFile = fdopen(fd, "wb");
    if (fFile == nullptr) {
        close(fd);
        unlink(name.data());
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    fBuffer.resize(1 << 16);
    setvbuf(fFile, fBuffer.data(), _IOFBF, fBuffer.size());
    fPath = path;
    fTarget = target;
    fTemporary = name.data();
    return true;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    return fFile != nullptr && std::fwrite(data, 1, size, fFile) == size;
}

bool AtomicFile::Commit(std::string* error)
{
    if (fFile == nullptr) {
        *error = "cannot write " + fPath + ": not open";
        return false;
    }
    bool stream = fTemporary.empty();
    bool ok = std::fflush(fFile) == 0 && !std::ferror(fFile) &&
              (stream || fsync(fileno(fFile)) == 0);
    int saved = errno;
    ok = std::fclose(fFile) == 0 && ok;
    fFile = nullptr;
    if (stream) {
        if (!ok)
            *error = "cannot write " + fPath + ": " + std::strerror(saved != 0 ? saved : EIO);
        return ok;
    }
    if (ok && std::rename(fTemporary.c_str(), fTarget.c_str()) == 0) {
        fTemporary.clear();
        return true;
    }
    if (!ok)
        errno = saved != 0 ? saved : errno;
    *error = "cannot write " + fPath + ": " + std::strerror(errno);
    unlink(fTemporary.c_str());
    fTemporary.clear();
    return false;
}

void AtomicFile::Discard()
{
    if (fFile != nullptr) {
        std::fclose(fFile);
        fFile = nullptr;
    }
    if (!fTemporary.empty()) {
        unlink(fTemporary.c_str());
        fTemporary.clear();
    }
}

}  // namespace files

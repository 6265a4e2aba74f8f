/*
 * Writes a file under a temporary name and renames it only once the data has been flushed and
 * synced without error. Open creates the temporary and its stream, the caller writes through File,
 * and Commit or Discard ends the attempt. Between attempts fFile is null and fTemporary empty,
 * which lets Open and the destructor call Discard at any time.
 */
#include "host/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Open(const std::string& path, std::string* error)
{
    Discard();
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "cannot write " + path + ": it is a directory";
        return false;
    }
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    // With a umask of 022 this gives 0666 & ~022 = 0644.
    fchmod(fd, 0666 & ~mask);
    fFile = fdopen(fd, "wb");
    if (fFile == nullptr) {
        close(fd);
        unlink(name.data());
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The stream uses this memory until it is closed, so the buffer is a member and must not be
    // resized while fFile is open.
    fBuffer.resize(1 << 16);
    setvbuf(fFile, fBuffer.data(), _IOFBF, fBuffer.size());
    fPath = path;
    fTemporary = name.data();
    return true;
}

bool AtomicFile::Commit(std::string* error)
{
    if (fFile == nullptr) {
        *error = "cannot write " + fPath + ": not open";
        return false;
    }
    bool ok = std::fflush(fFile) == 0 && !std::ferror(fFile) && fsync(fileno(fFile)) == 0;
    // The fclose below may change errno, so the reason for a failed flush or sync is kept first.
    int saved = errno;
    ok = std::fclose(fFile) == 0 && ok;
    fFile = nullptr;
    if (ok && std::rename(fTemporary.c_str(), fPath.c_str()) == 0) {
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

}  // namespace host

/*
 * Reads regular files into memory and writes them through AtomicFile, with failures reported as
 * text. ReadFile opens and checks the descriptor; for a module it looks at four bytes and hands
 * over to ReadModule, which asks NeededPrefix how far to read and tries the parse on that prefix.
 * They grow one buffer through ReadPrefix, so bytes already read are not fetched again. A true
 * result says that the bytes were read; the caller still has to parse them.
 */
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

// Makes out the file's first size bytes, fewer only at its end; bytes
// already in out are kept.
bool ReadPrefix(int fd, uint64_t size, Bytes* out, std::string* why)
{
    uint64_t have = out->size();
    if (have >= size)
        return true;
    // Grown up front and cut back to have on both ways out, so zeros from the resize never pass
    // for file contents. pread takes its own offset, so a later call carries on from out's size.
    out->resize(size);
    while (have < size) {
        ssize_t n = pread(fd, out->data() + have, size - have, off_t(have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *why = std::strerror(errno);
            out->resize(have);
            return false;
        }
        // The end of the file is no error here: out stays shorter than size, and a caller that
        // cares compares the two.
        if (n == 0)
            break;
        have += uint64_t(n);
    }
    out->resize(have);
    return true;
}

// A module's needed bytes, or all of them when its resources or check fail
// on what was read. Damaged ELF headers are told from the headers alone.
bool ReadModule(int fd, uint64_t size, Bytes* contents, const ModuleCheck& check, std::string* why)
{
    bool failed = false;
    // nullptr has two causes, a read error and a file that ends before n. NeededPrefix answers
    // size to both, so failed keeps the error apart. The pointer holds only until the next call,
    // which may move the buffer.
    const PrefixReader read = [&](uint64_t n) -> const uint8_t* {
        if (!ReadPrefix(fd, n, contents, why)) {
            failed = true;
            return nullptr;
        }
        return contents->size() >= n ? contents->data() : nullptr;
    };
    const uint64_t need = NeededPrefix(size, read);
    if (failed)
        return false;
    // NeededPrefix also answers size when it has swallowed a FormatError, so the headers are
    // parsed again here to let that error out before the whole file is read.
    if (need == size && LooksLikeElf(contents->data(), contents->size())) {
        try {
            ReadElfHeaders(size, read);
        } catch (const FormatError& e) {
            *why = e.what();
            return false;
        }
        if (failed)
            return false;
    }
    if (need < size) {
        if (!ReadPrefix(fd, need, contents, why))
            return false;
        // A file cut short since fstat gives fewer bytes; the trial is then skipped.
        if (contents->size() == need) {
            try {
                if (check)
                    check(contents->data(), contents->size());
                else
                    ReadResources(contents->data(), contents->size());
                contents->shrink_to_fit();
                return true;
            } catch (const FormatError&) {
            }
        }
    }
    // One byte past the size taken from fstat shows a file that grew meanwhile.
    return ReadPrefix(fd, size + 1, contents, why);
}

}  // namespace

bool ReadFile(const std::string& path, Bytes* contents, std::string* error, ReadAs as,
              uint64_t* fileSize, const ModuleCheck& check)
{
    // O_NONBLOCK keeps a read-only open from waiting on a FIFO with no writer, before S_ISREG can
    // refuse it.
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
    const uint64_t size = uint64_t(info.st_size);
    // ReadPrefix keeps what the buffer holds, so old contents would be taken for the start of the
    // file.
    contents->clear();
    std::string why;
    bool ok = true;
    if (as != ReadAs::Text) {
        // The first bytes say whether the rest is worth reading.
        ok = ReadPrefix(fd, 4, contents, &why);
        if (ok && !LooksLikeElf(contents->data(), contents->size()) &&
            !(contents->size() == 4 && std::memcmp(contents->data(), "RS\0\0", 4) == 0)) {
            // Called only for the wording of its exception; ok becomes false either way.
            try {
                ReadResources(contents->data(), contents->size());
            } catch (const FormatError& e) {
                why = e.what();
            }
            ok = false;
        }
        if (ok)
            ok = ReadModule(fd, size, contents, check, &why);
    } else {
        ok = ReadPrefix(fd, size + 1, contents, &why);
    }
    // With 100 bytes at fstat the read asks for 101, and getting them all means the file grew.
    if (ok && contents->size() > size) {
        why = "changed while it was read";
        ok = false;
    }
    close(fd);
    if (!ok)
        *error = Reason(path, why);
    else if (fileSize != nullptr)
        *fileSize = size;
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
        // rfind from position 0 matches only at the very start, so a reason with the same words
        // further on stays whole.
        if (why.rfind(prefix, 0) == 0)
            why = why.substr(prefix.size());
        *error = Reason(path, "cannot write: " + why);
        return false;
    }
    return true;
}

}  // namespace rsrc

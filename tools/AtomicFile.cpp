/*
 * Writes output either straight into a stream or into a temporary file that takes the target's
 * name on Commit. Open sorts the path into one of the two, and fDirectory records which: -1 for a
 * stream, the folder's descriptor for a replacement. Both are written through fFile, so callers
 * need not know the difference. Commit flushes, and for a replacement also syncs, links and
 * renames, in that order. Discard undoes whatever has been opened so far, which is why the failure
 * paths and the destructor can share it.
 */
#include "tools/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/Values.h"

namespace files {

namespace {

// Runs of slashes count as one, so that //dev/stdout is still a stream name.
std::string Squeezed(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    }
    return out;
}

// Accepts decimal digits only, so "3" gives 3 while "3/x" and an empty text give -1. Nine digits
// at most keep n within an int: 999999999 still fits.
int DescriptorNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Opening or linking through this path reaches the open file itself, even one that has no name or
// was opened with O_PATH.
std::string ProcDescriptor(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string RandomName(const std::string& base)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // Unique enough with the pid and a counter; O_EXCL guards the rest.
        static unsigned counter = 0;
        // The shift binds before the exclusive or: pid 1 with counter 1 gives 0x100001, the pid
        // above the low 20 bits and the counter in them.
        unsigned long long v = (unsigned long long)getpid() << 20 ^ ++counter;
        std::memcpy(bytes, &v, sizeof bytes);
    }
    std::string name = "." + base + ".";
    for (unsigned char b : bytes)
        name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

// Stop signals wait while a replacement is linked and renamed, so that a
// stopped run never leaves the temporary name behind.
class StopSignalsHeld {
public:
    StopSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
            sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &fSaved);
    }
    // Puts back the saved mask rather than unblocking, so a signal the caller had already blocked
    // stays blocked. One that arrived meanwhile is delivered now.
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &fSaved, nullptr); }

private:
    sigset_t fSaved;
};

// The kernel's rule for links, whatever fs.protected_symlinks says: in a
// sticky folder anyone may write, a link is followed only when this process
// or the folder's owner owns it.
bool MayFollow(const struct stat& folder, const struct stat& link)
{
    const mode_t shared = S_ISVTX | S_IWOTH;
    // Both bits must be set for the rule to apply: a folder with mode 1777 is checked for
    // ownership, one with mode 0777 or 1755 is not.
    return (folder.st_mode & shared) != shared || link.st_uid == geteuid() ||
           link.st_uid == folder.st_uid;
}

}  // namespace

int StandardStream(const std::string& path)
{
    if (path == "-")
        return STDOUT_FILENO;
    const std::string p = Squeezed(path);
    if (p == "/dev/stdout")
        return STDOUT_FILENO;
    if (p == "/dev/stderr")
        return STDERR_FILENO;
    // Only the spelling is judged here; whether the descriptor is open is found out by Open. A
    // rest that is not a number gives -1, and the path is then treated as an ordinary one.
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        if (p.compare(0, n, prefix) == 0)
            return DescriptorNumber(p.substr(n));
    }
    return -1;
}

bool SameDestination(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const int fa = StandardStream(a);
    const int fb = StandardStream(b);
    // An ordinary path has -1 here, so a stream never equals one, while /dev/stdout and /dev/fd/1
    // are both 1 and match.
    if (fa >= 0 || fb >= 0)
        return fa == fb;
    // The same name in the same folder, however each is spelt...
    auto split = [](const std::string& path, std::string* name) {
        // "out" splits into "." and "out", "/out" into "/" and "out", "a/b" into "a" and "b".
        const size_t slash = path.rfind('/');
        *name = slash == std::string::npos ? path : path.substr(slash + 1);
        return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
    };
    std::string na, nb;
    const std::string da = split(a, &na), db = split(b, &nb);
    struct stat sa, sb;
    // Comparing the folders by device and inode works before the file exists: "out" and "./out"
    // match though neither can be looked up yet.
    if (na == nb && stat(da.c_str(), &sa) == 0 && stat(db.c_str(), &sb) == 0 &&
        sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    // ...or one file that is there already under two names.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISREG(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

AtomicFile::~AtomicFile()
{
    Discard();
}

// The code comes by value because the calls in Discard may change errno. Returning false lets
// callers fail in one statement.
bool AtomicFile::Fail(std::string* error, int code)
{
    *error = "cannot write " + rsrc::Printable(fPath) + ": " + std::strerror(code);
    Discard();
    return false;
}

// The C library calls this when it empties fFile's buffer. A short write is carried on from where
// it stopped: 4 of 10 bytes written leaves 6 for the next turn.
ssize_t AtomicFile::StreamWrite(void* cookie, const char* data, size_t size)
{
    AtomicFile* file = static_cast<AtomicFile*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(file->fStream, data + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno and could repeat forever, so it counts as EIO. Only
        // the first reason is kept, for Commit to report.
        if (wrote <= 0) {
            if (file->fStreamError == 0)
                file->fStreamError = wrote < 0 ? errno : EIO;
            return -1;
        }
        done += size_t(wrote);
    }
    return ssize_t(done);
}

int AtomicFile::StreamClose(void* cookie)
{
    AtomicFile* file = static_cast<AtomicFile*>(cookie);
    int closed = close(file->fStream);
    file->fStream = -1;
    return closed;
}

// Takes over fd: it is closed here on failure and by StreamClose later. The stream keeps this
// object's address as its cookie, so the object must stay where it is while fFile is open.
bool AtomicFile::OpenStream(int fd, std::string* error)
{
    fStream = fd;
    fStreamError = 0;
    // Not seekable: a stream is written in order, as it comes.
    fFile = fopencookie(this, "wb", cookie_io_functions_t{nullptr, StreamWrite, nullptr, StreamClose});
    if (fFile == nullptr) {
        int code = errno;
        close(fd);
        fStream = -1;
        return Fail(error, code);
    }
    return true;
}

bool AtomicFile::OpenFile(int fd, std::string* error)
{
    fFile = fdopen(fd, "wb");
    if (fFile == nullptr) {
        int code = errno;
        close(fd);
        return Fail(error, code);
    }
    return true;
}

bool AtomicFile::Open(const std::string& path, std::string* error)
{
    // Lets one object be opened again: an earlier output that was not committed is dropped first.
    Discard();
    fPath = path;
    auto refuse = [&](const char* why) {
        *error = "cannot write " + rsrc::Printable(path) + ": " + why;
        Discard();
        return false;
    };

    const int standard = StandardStream(path);
    if (standard >= 0) {
        int flags = fcntl(standard, F_GETFL);
        if (flags < 0)
            return Fail(error, errno);
        // O_RDONLY is zero on Linux, so it cannot be tested as a bit; the access mode has to be
        // masked out and compared.
        if ((flags & O_ACCMODE) == O_RDONLY)
            return refuse("that descriptor is open for reading only");
        // Text printed earlier must leave the C library's buffers first, or it would land after
        // the data written through the duplicate.
        std::fflush(stdout);
        std::fflush(stderr);
        // The duplicate shares the file position with the original, but closing it leaves the
        // original open.
        int fd = fcntl(standard, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return Fail(error, errno);
        return OpenStream(fd, error);
    }

    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fName = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a slash, such as "dir/", leaves an empty name.
    if (fName.empty() || fName == "." || fName == "..")
        return refuse("it names a directory");
    // Later steps work relative to this descriptor, so they stay in the same folder even if its
    // path is renamed meanwhile.
    fDirectory = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fDirectory < 0)
        return Fail(error, errno);

    struct stat info;
    if (fstatat(fDirectory, fName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return Fail(error, errno);
        return OpenReplacement(nullptr, error);
    }
    if (S_ISREG(info.st_mode))
        return OpenReplacement(&info, error);
    if (S_ISDIR(info.st_mode))
        return refuse("it is a directory");
    if (S_ISBLK(info.st_mode))
        return refuse("it is a block device, which is never written");

    int fd;
    if (S_ISLNK(info.st_mode)) {
        // Decided on the link held open and the folder's own descriptor, not
        // on the name looked up again.
        struct stat link, folder;
        int held = openat(fDirectory, fName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0)
            return Fail(error, errno);
        const bool known = fstat(held, &link) == 0 && fstat(fDirectory, &folder) == 0;
        const int why = errno;
        close(held);
        if (!known)
            return Fail(error, why);
        if (!S_ISLNK(link.st_mode))
            return refuse("it changed while it was opened");
        if (!MayFollow(folder, link))
            return refuse("Permission denied (a link another user owns, in a sticky folder "
                          "anyone may write)");
        // The kernel follows the link; only a stream at its end is written
        // through.
        int target = openat(fDirectory, fName.c_str(), O_PATH | O_CLOEXEC);
        if (target < 0) {
            // A link to nothing: the link itself is replaced by a new file.
            if (errno == ENOENT)
                return OpenReplacement(nullptr, error);
            return Fail(error, errno);
        }
        struct stat end, now;
        // What was followed must be the link decided on.
        if (fstatat(fDirectory, fName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != link.st_dev || now.st_ino != link.st_ino) {
            close(target);
            return refuse("it changed while it was opened");
        }
        if (fstat(target, &end) != 0) {
            int code = errno;
            close(target);
            return Fail(error, code);
        }
        // The link leads to something other than a stream, so the link is replaced. Passing
        // nullptr gives the new file default permissions, not those of the link or its target.
        if (!S_ISCHR(end.st_mode) && !S_ISFIFO(end.st_mode) && !S_ISSOCK(end.st_mode)) {
            close(target);
            return OpenReplacement(nullptr, error);
        }
        // An O_PATH descriptor cannot be written. Reopening it through /proc gives a writable one
        // for the very object just checked, without looking the name up again.
        fd = open(ProcDescriptor(target).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        int code = errno;
        close(target);
        if (fd < 0)
            return Fail(error, code);
    } else {
        fd = openat(fDirectory, fName.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return Fail(error, errno);
    }
    // What was opened may not be what was looked at; only streams go on.
    struct stat opened;
    if (fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode) ||
        S_ISBLK(opened.st_mode)) {
        close(fd);
        return refuse("it changed while it was opened");
    }
    // From here on -1 marks the output as a stream for Commit.
    close(fDirectory);
    fDirectory = -1;
    return OpenStream(fd, error);
}

bool AtomicFile::OpenReplacement(const struct stat* old, std::string* error)
{
    mode_t mode = old != nullptr ? old->st_mode & 07777 : 0666;
    // Mode 0600 keeps other users out until the owner and the final mode are set below.
    int fd = openat(fDirectory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
        // No unnamed files on this file system: a hidden name beside the target.
        for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
            fTemporary = RandomName(fName);
            fd = openat(fDirectory, fTemporary.c_str(),
                        O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        // No file was made under the last name tried, so Discard must not unlink it.
        if (fd < 0)
            fTemporary.clear();
    }
    if (fd < 0)
        return Fail(error, errno);

    if (old != nullptr) {
        struct stat made;
        bool kept = fstat(fd, &made) == 0 && made.st_uid == old->st_uid && made.st_gid == old->st_gid;
        if (!kept && fchown(fd, old->st_uid, old->st_gid) == 0)
            kept = true;
        if (!kept) {
            // At least the group, where this process belongs to it.
            if (fchown(fd, uid_t(-1), old->st_gid) != 0) {
                // left as made
            }
            // With another owner or group the bits would lend the wrong identity: 04755 becomes
            // 0755.
            mode &= ~mode_t(S_ISUID | S_ISGID);
        }
    } else {
        // The umask can be read only by setting it, so it is put back at once. With 022, 0666
        // becomes 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    // Must follow fchown, which may clear the set-ID bits.
    if (fchmod(fd, mode) != 0) {
        int code = errno;
        close(fd);
        return Fail(error, code);
    }
    if (!OpenFile(fd, error))
        return false;
    // The buffer is a member because the stream uses it until fclose, and setvbuf must come before
    // the first write.
    fBuffer.resize(1 << 16);
    setvbuf(fFile, fBuffer.data(), _IOFBF, fBuffer.size());
    return true;
}

// True means the data was accepted, perhaps only into the buffer; a later failure shows up in
// Commit.
bool AtomicFile::Write(const void* data, size_t size)
{
    return fFile != nullptr && std::fwrite(data, 1, size, fFile) == size;
}

bool AtomicFile::Commit(std::string* error)
{
    if (fFile == nullptr) {
        *error = "cannot write " + rsrc::Printable(fPath) + ": not open";
        return false;
    }
    const bool stream = fDirectory < 0;
    // Cleared so that a stale value is not reported when the stream's error flag is set without a
    // new errno.
    errno = 0;
    // The data is synced before the rename, so the name does not come to point at contents still
    // unwritten. Pipes and the like cannot be synced.
    bool ok = std::fflush(fFile) == 0 && !std::ferror(fFile) &&
              (stream || fsync(fileno(fFile)) == 0);
    if (!ok)
        return Fail(error, fStreamError != 0 ? fStreamError : errno != 0 ? errno : EIO);
    if (stream) {
        std::FILE* file = fFile;
        // fclose frees the stream even when it fails, so fFile is cleared first; otherwise Discard
        // would close it twice.
        fFile = nullptr;
        if (std::fclose(file) != 0)
            return Fail(error, errno);
        return true;
    }

    StopSignalsHeld held;
    if (fTemporary.empty()) {
        const std::string descriptor = ProcDescriptor(fileno(fFile));
        int linked = -1;
        // linkat will not overwrite an existing name, so the file first gets a temporary one and
        // the rename does the replacing. Only a name already taken is worth another try.
        for (int attempt = 0; attempt < 100 && linked != 0; attempt++) {
            fTemporary = RandomName(fName);
            linked = linkat(AT_FDCWD, descriptor.c_str(), fDirectory, fTemporary.c_str(),
                            AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT)  // no /proc: needs the right to link by descriptor
                linked = linkat(fileno(fFile), "", fDirectory, fTemporary.c_str(), AT_EMPTY_PATH);
            if (linked != 0 && errno != EEXIST)
                break;
        }
        if (linked != 0) {
            fTemporary.clear();
            return Fail(error, errno);
        }
    }
    // On failure fTemporary is still set, so Discard removes the temporary name, while the stop
    // signals are still held.
    if (renameat(fDirectory, fTemporary.c_str(), fDirectory, fName.c_str()) != 0)
        return Fail(error, errno);
    fTemporary.clear();
    std::FILE* file = fFile;
    fFile = nullptr;
    std::fclose(file);  // flushed and synced above: nothing left to fail
    close(fDirectory);
    fDirectory = -1;
    return true;
}

void AtomicFile::Discard()
{
    if (fFile != nullptr) {
        // What is still buffered is dropped, not written.
        __fpurge(fFile);
        std::fclose(fFile);
        fFile = nullptr;
    }
    // Needs fDirectory, so it comes before the folder is closed. An unnamed file needs no
    // unlinking: it vanished with its last descriptor.
    if (!fTemporary.empty()) {
        unlinkat(fDirectory, fTemporary.c_str(), 0);
        fTemporary.clear();
    }
    if (fDirectory >= 0) {
        close(fDirectory);
        fDirectory = -1;
    }
}

}  // namespace files

// An output file that appears whole or not at all, opened the way the kernel
// would open the path for this process; the program never reads a link to
// decide where to write.
//
//   "-", /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N
//       the descriptor already open, written at its current position
//   a character device, FIFO or socket (or a link the kernel follows to one)
//       opened normally and written straight through
//   a regular file, nothing, or any other link
//       a new, unnamed file in the same folder, linked into place on Commit
//       by a rename onto the given name: a link is itself replaced and the
//       file it names is left alone; nothing is left behind otherwise
//   a directory, a block device, a link the kernel refuses to follow
//       refused; so is another user's link in a sticky folder anyone may
//       write, unless the folder is theirs, whatever fs.protected_symlinks says
//
// A replaced file keeps its permission bits, and its owner and group where
// this process may set them; when it cannot keep both it loses its set-user-ID
// and set-group-ID bits. A new file gets 0666 less the umask.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace files {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // false with "cannot write PATH: reason".
    bool Open(const std::string& path, std::string* error);
    std::FILE* File() { return fFile; }
    // Writes all of data; false (and the file is spoilt) when it could not.
    bool Write(const void* data, size_t size);
    bool IsOpen() const { return fFile != nullptr; }
    bool Commit(std::string* error);
    // Nothing more is written; a replacement never appears.
    void Discard();

private:
    bool Fail(std::string* error, int code);
    // A stream is written through our own write, which keeps the first
    // failure's reason: the C library forgets it once it drops its buffer.
    bool OpenStream(int fd, std::string* error);
    bool OpenFile(int fd, std::string* error);
    static ssize_t StreamWrite(void* cookie, const char* data, size_t size);
    static int StreamClose(void* cookie);
    bool OpenReplacement(const struct stat* old, std::string* error);

    std::string fPath;
    int fDirectory = -1;     // the folder a replacement goes to; -1 for a stream
    std::string fName;       // the name in that folder
    std::string fTemporary;  // a named temporary, where unnamed ones are not supported
    std::FILE* fFile = nullptr;
    std::vector<char> fBuffer;
    int fStream = -1;        // a stream's descriptor, owned by fFile
    int fStreamError = 0;    // why its first write failed
};

// The descriptor a name such as "-" or /dev/fd/3 stands for, or -1.
int StandardStream(const std::string& path);

// True when a and b would write the same file: the same name, names of the
// same descriptor, or the same existing file.
bool SameDestination(const std::string& a, const std::string& b);

}  // namespace files

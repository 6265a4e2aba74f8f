/*
 * Writes an output file through a temporary one beside it, and tells whether two paths lead to the
 * same file. Open checks that the target may be replaced, then claims a fresh temporary name and
 * opens a stream on it; the caller writes to that stream, and Commit closes it, checks the target
 * again and moves the temporary over it. fStream and fTemporary hold the state: whichever is set
 * still has to be closed or deleted, and Discard does both on failure or destruction. After a
 * successful Commit both are empty, so the destructor leaves the new file alone.
 */
#include "host/win/WholeFile.h"

#include <windows.h>

#include "host/win/Text.h"

namespace scr {

namespace {

// The system's text for an error code, cut to fit inside a one-line message: "Access is denied."
// with its line break becomes "Access is denied". Without a text, code 5 gives "error 5".
std::string Reason(DWORD code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer; LocalFree has to release it.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? Narrow(text) : "error " + std::to_string(code);
    if (text != nullptr)
        LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// An existing file may be replaced only if the user could write it: the
// read-only attribute holds for administrators as well, and opening it for
// writing asks its access list. Nothing is written through the probe.
bool Replaceable(const std::string& path, const std::wstring& wide, std::string* error)
{
    // Other failures, such as a missing folder, pass here as well; creating the temporary file in
    // Open then reports them.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;  // nothing there yet
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        *error = "cannot write '" + path + "': the file is read-only";
        return false;
    }
    // OPEN_EXISTING neither creates nor truncates, and sharing everything keeps the probe from
    // shutting out other programs while its handle is open.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // The file went away between the two calls, which leaves nothing to protect.
        if (code == ERROR_FILE_NOT_FOUND)
            return true;
        *error = "cannot write '" + path + "': " + Reason(code);
        return false;
    }
    CloseHandle(file);
    return true;
}

// The path as the system resolves it: whole, and with the folder's short
// names (PROGRA~1) made long where the folder exists.
std::wstring Resolved(const std::wstring& path)
{
    // Asked with no buffer, the call returns the length with the closing null; the second call
    // returns it without. For C:\a.txt that is 9, then 8, and resize drops the spare character.
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(size);
    const size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return full;
    std::wstring folder = full.substr(0, slash + 1);
    size = GetLongPathNameW(folder.c_str(), nullptr, 0);
    if (size == 0)
        return full;
    std::wstring longFolder(size, L'\0');
    size = GetLongPathNameW(folder.c_str(), longFolder.data(), size);
    longFolder.resize(size);
    if (!longFolder.empty() && longFolder.back() != L'\\')
        longFolder += L'\\';
    return longFolder + full.substr(slash + 1);
}

// Compares the identity the file system gives, not the names. False if either path cannot be
// opened, so a file that does not exist yet matches nothing.
bool SameExistingFile(const std::wstring& a, const std::wstring& b)
{
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::wstring* paths[] = {&a, &b};
    for (int i = 0; i < 2; i++) {
        // Access 0 asks for metadata only, so no right to read the contents is needed;
        // BACKUP_SEMANTICS lets a folder be opened as well.
        HANDLE file = CreateFileW(paths[i]->c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle(file, &info[i]) != 0;
        CloseHandle(file);
        if (!ok)
            return false;
    }
    // A file index is unique only within its volume, so the serial number has to match too.
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace

// The comparison of resolved names, ignoring case, also works for files not yet written; the
// identity check catches different names for one existing file.
bool SameDestination(const std::string& a, const std::string& b)
{
    const std::wstring first = Resolved(Wide(a));
    const std::wstring second = Resolved(Wide(b));
    if (CompareStringOrdinal(first.c_str(), int(first.size()), second.c_str(), int(second.size()),
                             TRUE) == CSTR_EQUAL)
        return true;
    return SameExistingFile(first, second);
}

WholeFile::~WholeFile()
{
    Discard();
}

// May be called in any state and more than once. The stream is closed first, since Windows will
// not delete a file that is open without delete sharing.
void WholeFile::Discard()
{
    if (fStream != nullptr) {
        std::fclose(fStream);
        fStream = nullptr;
    }
    if (!fTemporary.empty()) {
        DeleteFileW(fTemporary.c_str());
        fTemporary.clear();
    }
}

bool WholeFile::Open(const std::string& path, std::string* error)
{
    fPath = path;
    const std::wstring wide = Wide(path);
    // Checked before any output is produced, so a target that cannot be replaced is refused at the
    // start and not after a long run.
    if (!Replaceable(path, wide, error))
        return false;
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        // For out.txt in process 1234 the first name is out.txt.tmp-1234-0. CREATE_NEW fails if
        // the name exists, so a file left by someone else is skipped and not overwritten.
        std::wstring name = wide + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(attempt);
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            *error = "cannot write '" + path + "': " + Reason(code);
            return false;
        }
        // The handle served to claim the name; the file is opened again by name to get a C stream.
        CloseHandle(file);
        fStream = _wfopen(name.c_str(), L"wb");
        if (fStream == nullptr) {
            DeleteFileW(name.c_str());
            *error = "cannot write '" + path + "'";
            return false;
        }
        // Set only once the stream is open, so Discard deletes no file but one created here.
        fTemporary = name;
        return true;
    }
    *error = "cannot write '" + path + "': no free temporary name beside it";
    return false;
}

// False without a reason in error if no stream is open. Any later failure discards the temporary
// file and leaves the old target as it was.
bool WholeFile::Commit(std::string* error)
{
    if (fStream == nullptr)
        return false;
    // ferror reports writes that failed earlier, even if this flush succeeds.
    bool ok = std::fflush(fStream) == 0 && !std::ferror(fStream);
    // fclose stands first so that it runs even when ok is already false. It can fail by itself,
    // and the file must be closed before it can be moved.
    ok = std::fclose(fStream) == 0 && ok;
    fStream = nullptr;
    if (!ok) {
        *error = "cannot write '" + fPath + "' (is the disk full?)";
        Discard();
        return false;
    }
    // Made read-only while the run went on: left as it is.
    if (!Replaceable(fPath, Wide(fPath), error)) {
        Discard();
        return false;
    }
    // The temporary lies in the target's folder, so this is a rename and not a copy; WRITE_THROUGH
    // holds the return until the move has reached the disk.
    if (!MoveFileExW(fTemporary.c_str(), Wide(fPath).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = "cannot write '" + fPath + "': " + Reason(GetLastError());
        Discard();
        return false;
    }
    fTemporary.clear();
    return true;
}

}  // namespace scr

/*
 * Gives the caller a stdio stream on a uniquely named file beside the target and renames that file
 * over the target at the end. The order is Open, writing through Stream, then Commit. Open sets
 * fStream and fTemporary together, Commit clears them one after the other as each stage ends, and
 * Discard, which the destructor also runs, undoes whatever is still set.
 */
#include "host/win/WholeFile.h"

#include <windows.h>

#include "host/win/Text.h"

namespace scr {

namespace {

std::string Reason(DWORD code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the cast
    // of a pointer to the pointer and the LocalFree below.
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

}  // namespace

WholeFile::~WholeFile()
{
    Discard();
}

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
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        // For "out.ico" in process 420 the first try is "out.ico.tmp-420-0". Staying in the same
        // folder keeps the final move a rename within one volume.
        std::wstring name = wide + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(attempt);
        // CREATE_NEW fails if the name exists, so success claims it without touching another file.
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            *error = "cannot write '" + path + "': " + Reason(code);
            return false;
        }
        CloseHandle(file);
        fStream = _wfopen(name.c_str(), L"wb");
        if (fStream == nullptr) {
            DeleteFileW(name.c_str());
            *error = "cannot write '" + path + "'";
            return false;
        }
        fTemporary = name;
        return true;
    }
    *error = "cannot write '" + path + "': no free temporary name beside it";
    return false;
}

bool WholeFile::Commit(std::string* error)
{
    if (fStream == nullptr)
        return false;
    bool ok = std::fflush(fStream) == 0 && !std::ferror(fStream);
    // fclose stands left of && so that it runs even after a failed flush.
    ok = std::fclose(fStream) == 0 && ok;
    fStream = nullptr;
    if (!ok) {
        *error = "cannot write '" + fPath + "' (is the disk full?)";
        Discard();
        return false;
    }
    if (!MoveFileExW(fTemporary.c_str(), Wide(fPath).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = "cannot write '" + fPath + "': " + Reason(GetLastError());
        Discard();
        return false;
    }
    // The temporary name no longer exists; clearing it leaves Discard nothing to delete.
    fTemporary.clear();
    return true;
}

}  // namespace scr

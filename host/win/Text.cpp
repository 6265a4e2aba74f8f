/*
 * Converts text between UTF-8 and UTF-16 and puts messages in front of the user. Complain and Say
 * hand UTF-8 bytes to Write, which asks Stream for a handle; when there is none, or not all bytes
 * go out, the text is widened and shown in a message box instead. The outcome of attaching to the
 * parent's console is kept in a static, so attaching is tried at most once per process.
 */
#include "host/win/Text.h"

#include <windows.h>

#include <cstdio>

namespace scr {

std::wstring Wide(const std::string& text)
{
    // The conversion call rejects a length of zero, so empty text is answered here.
    if (text.empty())
        return std::wstring();
    // The first call only measures. As the length is passed in, no terminating null is counted or
    // written: a two-byte "é" gives n = 1.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

namespace {

// A handle to write to: the one inherited, else the console of the program
// that started this one; null when there is neither.
HANDLE Stream(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        return handle;
    static bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    if (!attached)
        return nullptr;
    handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        return handle;
    // A windowed program attached to a console is given no handles for it.
    static HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    return console != INVALID_HANDLE_VALUE ? console : nullptr;
}

bool Write(DWORD which, const std::string& text)
{
    HANDLE handle = Stream(which);
    if (handle == nullptr)
        return false;
    DWORD written = 0;
    return WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace

void Complain(const std::string& message)
{
    if (!Write(STD_ERROR_HANDLE, "Quorvels.scr: " + message + "\n"))
        MessageBoxW(nullptr, Wide(message).c_str(), L"Quorvels", MB_OK | MB_ICONERROR);
}

bool Say(const std::string& text)
{
    if (Write(STD_OUTPUT_HANDLE, text))
        return true;
    MessageBoxW(nullptr, Wide(text).c_str(), L"Quorvels", MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace scr

// A program's version strings as Explorer's Details tab reads them: every
// string of the first translation the resource lists.
// Usage: version_strings.exe PROGRAM   prints NAME=VALUE lines (UTF-8)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Loads the program's version resource into one buffer, takes the first language and code page
// pair from its translation table and looks up seven fixed names under it, printing those found
// through Narrow. The queries return pointers into that buffer, so it must outlive the last print.
std::string Narrow(const wchar_t* text)
{
    // Length -1 counts the terminator too: "abc" gives 4, and the resize below cuts it to 3. A
    // failed conversion gives 0, so the string starts with one character and ends empty.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size_t(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: version_strings PROGRAM\n");
        return 2;
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, block.data())) {
        std::fprintf(stderr, "version_strings: no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &bytes) ||
        bytes < sizeof(Translation)) {
        std::fprintf(stderr, "version_strings: no translation listed\n");
        return 1;
    }
    wchar_t prefix[64];
    // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\, each number padded to
    // four digits.
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language,
             translations->codePage);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        UINT length = 0;
        // A missing or empty string prints no line and leaves the exit status at 0.
        if (VerQueryValueW(block.data(), (std::wstring(prefix) + name).c_str(),
                           reinterpret_cast<void**>(&value), &length) &&
            length > 0)
            std::printf("%s=%s\n", Narrow(name).c_str(), Narrow(value).c_str());
    }
    return 0;
}

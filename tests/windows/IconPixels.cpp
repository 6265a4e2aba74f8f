// The icons a program carries, as the system reads them: its first icon
// group, each image loaded and drawn over magenta (ff00ff), which no icon
// colour is, so that transparent pixels show as it.
// Usage: icon_pixels.exe PROGRAM   prints "first GROUP", then per image a
//                                  "SIDE" line and its rows of RRGGBB
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

#pragma pack(push, 2)
// With 2-byte packing an entry takes 4 + 4 + 4 + 2 = 14 bytes, as stored in the resource. Default
// alignment would pad it to 16, and every entry after the first would be misread.
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
struct GroupHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// Returning FALSE ends the enumeration at the first group. An integer name is held in the pointer
// value itself, so it stays usable after the callback returns.
BOOL CALLBACK First(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    *reinterpret_cast<LPWSTR*>(found) = name;
    return FALSE;
}

// The rows are printed before the drawing result is returned, so a failed draw can still leave
// output; the caller's exit status tells.
bool PrintImage(HMODULE module, WORD id, int side)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3) /* RT_ICON */);
    if (found == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    auto data = static_cast<PBYTE>(LockResource(loaded));
    HICON icon = CreateIconFromResourceEx(data, SizeofResource(module, found), TRUE, 0x00030000,
                                          side, side, LR_DEFAULTCOLOR);
    if (icon == nullptr)
        return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    // A negative height puts the top row first in memory, so y * side + x counts from the top
    // left.
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    auto pixel = static_cast<DWORD*>(bits);
    // The fill must come before the drawing, which leaves transparent pixels untouched.
    for (int i = 0; i < side * side; i++)
        pixel[i] = 0xff00ff;
    const bool drawn = DrawIconEx(memory, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
    // GDI may batch calls; the flush completes the drawing before the bitmap's memory is read
    // directly.
    GdiFlush();
    std::printf("%d\n", side);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++)
            std::printf("%s%06lx", x ? " " : "", pixel[y * side + x] & 0xffffff);
        std::printf("\n");
    }
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DestroyIcon(icon);
    return drawn;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_pixels.exe PROGRAM\n");
        return 2;
    }
    // Mapped as data, the program's code is not run.
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        std::fprintf(stderr, "icon_pixels: cannot open the program\n");
        return 1;
    }
    LPWSTR first = nullptr;
    // The call also reports failure when the callback stops it, so first is tested instead of the
    // result.
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, First, LONG_PTR(&first));
    if (first == nullptr) {
        std::printf("no icon\n");
        return 0;
    }
    if (!IS_INTRESOURCE(first)) {
        std::printf("first named\n");
        return 0;
    }
    const WORD group = LOWORD(reinterpret_cast<ULONG_PTR>(first));
    std::printf("first %u\n", group);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(group), MAKEINTRESOURCEW(14));
    auto header = static_cast<const GroupHeader*>(LockResource(LoadResource(module, found)));
    auto entries = reinterpret_cast<const GroupEntry*>(header + 1);
    for (WORD i = 0; i < header->count; i++) {
        // A byte cannot hold 256, so the format stores it as 0: 0 gives 256, 48 stays 48.
        const int side = entries[i].width == 0 ? 256 : entries[i].width;
        if (!PrintImage(module, entries[i].id, side)) {
            std::fprintf(stderr, "icon_pixels: image %u of the group cannot be drawn\n", entries[i].id);
            return 1;
        }
    }
    return 0;
}

// make-icon: the module's large and mini icons, read from the resource
// definitions, as a Windows icon file (32-bit images with an alpha channel
// and the mask older readers use), or as a table of their pixels.
//
// Usage: make-icon DEFINITIONS OUT.ico
//        make-icon --pixels DEFINITIONS   one "SIDE" line per icon, then its
//                                         rows of AARRGGBB words, top row first
#include <cstdio>
#include <string>
#include <vector>

#include "tools/Definitions.h"
#include "tools/FileIo.h"
#include "tools/Values.h"

namespace {

constexpr uint8_t kTransparent = 255;

struct Icon {
    int side = 0;
    std::vector<uint32_t> argb;  // top row first
};

// The icons, largest first, each pixel's colour from the colour map.
bool ReadIcons(const std::string& path, std::vector<Icon>* icons, std::string* error)
{
    std::string text;
    if (!rsrc::ReadTextFile(path, &text, error))
        return false;
    std::vector<rsrc::Resource> resources;
    try {
        resources = rsrc::ParseDefinitions(text, path);
    } catch (const rsrc::DefinitionError& e) {
        *error = e.what();
        return false;
    }
    for (uint32_t type : {rsrc::kTypeLargeIcon, rsrc::kTypeMiniIcon}) {
        const rsrc::Resource* found = nullptr;
        for (const rsrc::Resource& r : resources) {
            if (r.type == type) {
                found = &r;
                break;
            }
        }
        const int side = rsrc::IconSide(type);
        if (found == nullptr || found->data.size() != size_t(side) * side) {
            *error = path + ": no " + std::to_string(side) + "x" + std::to_string(side) + " icon";
            return false;
        }
        Icon icon{side, {}};
        for (uint8_t index : found->data) {
            uint8_t rgb[3];
            if (index == kTransparent) {
                icon.argb.push_back(0);
            } else if (rsrc::KnownColour(index, rgb)) {
                icon.argb.push_back(0xff000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
            } else {
                // Its colour would be a guess.
                *error = path + ": icon " + rsrc::TypeName(type) + " uses colour-map index " +
                         std::to_string(index) + ", whose colour is not known";
                return false;
            }
        }
        icons->push_back(std::move(icon));
    }
    return true;
}

void Put16(rsrc::Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(rsrc::Bytes& out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// One image as an icon file holds it: a DIB header of twice the height
// (colour and mask), the BGRA rows bottom up, then the 1-bit mask, 1 where
// transparent, each row padded to 32 bits.
rsrc::Bytes IconImage(const Icon& icon)
{
    const int side = icon.side;
    const int maskStride = (side + 31) / 32 * 4;
    rsrc::Bytes out;
    Put32(out, 40);
    Put32(out, side);
    Put32(out, 2 * side);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, 0);   // no compression
    Put32(out, uint32_t(side * side * 4 + maskStride * side));
    for (int i = 0; i < 4; i++)
        Put32(out, 0);  // resolution and palette: unused
    for (int y = side - 1; y >= 0; y--) {
        for (int x = 0; x < side; x++)
            Put32(out, icon.argb[size_t(y) * side + x]);  // little-endian: B G R A
    }
    for (int y = side - 1; y >= 0; y--) {
        rsrc::Bytes row(size_t(maskStride), 0);
        for (int x = 0; x < side; x++) {
            if ((icon.argb[size_t(y) * side + x] >> 24) == 0)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

rsrc::Bytes IconFile(const std::vector<Icon>& icons)
{
    rsrc::Bytes out;
    Put16(out, 0);
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, uint32_t(icons.size()));
    std::vector<rsrc::Bytes> images;
    for (const Icon& icon : icons)
        images.push_back(IconImage(icon));
    uint32_t offset = uint32_t(6 + 16 * icons.size());
    for (size_t i = 0; i < icons.size(); i++) {
        out.push_back(uint8_t(icons[i].side));
        out.push_back(uint8_t(icons[i].side));
        out.push_back(0);  // no palette
        out.push_back(0);
        Put16(out, 1);   // planes
        Put16(out, 32);  // bits per pixel
        Put32(out, uint32_t(images[i].size()));
        Put32(out, offset);
        offset += uint32_t(images[i].size());
    }
    for (const rsrc::Bytes& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool table = argc == 3 && std::string(argv[1]) == "--pixels";
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-icon DEFINITIONS OUT.ico | make-icon --pixels DEFINITIONS\n");
        return 2;
    }
    std::vector<Icon> icons;
    std::string error;
    if (!ReadIcons(table ? argv[2] : argv[1], &icons, &error)) {
        std::fprintf(stderr, "make-icon: %s\n", error.c_str());
        return 2;
    }
    if (table) {
        for (const Icon& icon : icons) {
            std::printf("%d\n", icon.side);
            for (int y = 0; y < icon.side; y++) {
                for (int x = 0; x < icon.side; x++)
                    std::printf("%s%08x", x ? " " : "", icon.argb[size_t(y) * icon.side + x]);
                std::printf("\n");
            }
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!rsrc::WriteFileAtomically(argv[2], IconFile(icons), &error)) {
        std::fprintf(stderr, "make-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

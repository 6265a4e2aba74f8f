/*
 * Decodes and encodes single UTF-8 sequences. ReadUtf8 takes the length from the lead byte and
 * gathers six bits from each byte after it; WriteUtf8 picks the shortest form that holds the code
 * point.
 */
#include "kit/Utf8.h"

namespace kit {

int ReadUtf8(const unsigned char* text, int size, uint32_t* c)
{
    const unsigned char lead = text[0];
    if (!(lead & 0x80)) {
        *c = lead;
        return 1;
    }
    // The lead's high bits tell how many bytes follow: 110xxxxx one, up to
    // 1111110x five; 10xxxxxx and 1111111x lead nothing.
    int extra = 0;
    while (extra < 6 && (lead << (extra + 1) & 0x80))
        extra++;
    // The last test turns away a sequence cut off by the end of the text before any missing byte
    // is read.
    if (extra == 0 || extra > 5 || extra >= size)
        return -1;
    // Keeps the lead's payload bits: for E2 82 AC extra is 2, the mask 0x0f leaves 2, and the loop
    // builds 0x20ac.
    uint32_t value = lead & (0x3f >> extra);
    for (int i = 1; i <= extra; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return -1;
        value = value << 6 | (text[i] & 0x3f);
    }
    *c = value;
    return extra + 1;
}

void WriteUtf8(uint32_t c, std::string* out)
{
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xc0 | c >> 6));
        out->push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out->push_back(char(0xe0 | c >> 12));
        out->push_back(char(0x80 | (c >> 6 & 0x3f)));
        out->push_back(char(0x80 | (c & 0x3f)));
    } else {
        out->push_back(char(0xf0 | c >> 18));
        out->push_back(char(0x80 | (c >> 12 & 0x3f)));
        out->push_back(char(0x80 | (c >> 6 & 0x3f)));
        out->push_back(char(0x80 | (c & 0x3f)));
    }
}

}  // namespace kit

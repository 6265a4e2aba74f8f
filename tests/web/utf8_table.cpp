// Prints, for a table of byte strings, what the kit's font service makes
// of them as text (Utf8: malformed sequences and what cannot be drawn
// replaced by U+FFFD), one line of hex each, so that two builds' answers
// can be compared.
#include <cstdio>
#include <string>

#include "kit/FontService.h"

int main()
{
    const std::string cases[] = {
        "Quorvels",
        "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8c\xb8",  // two, three and four bytes
        std::string("a\0b", 3),                       // cut at the NUL
        "\xc0\x80",                                   // an overlong NUL
        "\xc1\xbf",                                   // an overlong 'DEL'
        "\xed\xa0\x80",                               // a surrogate
        "\xef\xbf\xbe\xef\xbf\xbf",                   // U+FFFE, U+FFFF
        "\xef\xb7\x90",                               // U+FDD0
        "\xf4\x90\x80\x80",                           // past U+10FFFF
        "\xf8\x88\x80\x80\x80",                       // a five-byte form
        "\xfc\x84\x80\x80\x80\x80",                   // a six-byte form
        "\x80\xbf",                                   // lone continuations
        "\xe2\x82",                                   // cut short
        "\xe2\x28\xa1",                               // a bad continuation
        "\xfe\xff",                                   // never lead bytes
    };
    for (const std::string& text : cases) {
        std::string clean = kit::Fonts().Utf8(text.data(), int32(text.size()));
        for (unsigned char c : clean)
            std::printf("%02x", c);
        std::printf("\n");
    }
    return 0;
}

// Where there is no fontconfig (Windows), the kit reads UTF-8 itself: it
// must read every byte string as fontconfig does on Linux, or a string with
// a bad byte would be cleaned, measured and traced differently.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kit/Utf8.h"

namespace {

void ExpectAlike(const std::string& bytes)
{
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes.data());
    const int size = int(bytes.size());
    uint32_t ours = 0;
    FcChar32 theirs = 0;
    const int read = kit::ReadUtf8(text, size, &ours);
    const int expected = FcUtf8ToUcs4(text, &theirs, size);
    EXPECT_EQ(read > 0 ? read : -1, expected > 0 ? expected : -1)
        << testing::PrintToString(bytes);
    if (read > 0 && expected > 0) {
        EXPECT_EQ(ours, theirs) << testing::PrintToString(bytes);
    }
}

TEST(Utf8Test, ReadsAsFontconfigDoes)
{
    const std::vector<std::string> cases = {
        "A", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8c\xb8",
        "\xc0\x80",                  // overlong NUL: read, then judged undrawable
        "\xc1\x81",                  // overlong 'A'
        "\xed\xa0\x80",              // a surrogate
        "\xf4\x90\x80\x80",          // past U+10FFFF
        "\xf8\x88\x80\x80\x80",      // five bytes
        "\xfc\x84\x80\x80\x80\x80",  // six bytes
        "\xfe", "\xff", "\x80", "\xbf",
        "\xc3", "\xe2\x82", "\xf0\x9f\x8c",  // cut short
        "\xc3\x28", "\xe2\x28\xa1",          // a bad continuation
    };
    for (const std::string& bytes : cases)
        ExpectAlike(bytes);
    // And any bytes at all.
    std::mt19937 random(1766400000);
    for (int i = 0; i < 200000; i++) {
        std::string bytes(size_t(1 + random() % 6), '\0');
        for (char& b : bytes)
            b = char(random() % 2 ? 0x80 | random() % 0x80 : random() % 0x100);
        ExpectAlike(bytes);
    }
}

TEST(Utf8Test, WritesAsFontconfigDoes)
{
    for (uint32_t c : {0x1u, 0x7fu, 0x80u, 0x7ffu, 0x800u, 0xfffdu, 0xffffu, 0x10000u, 0x1f338u,
                       0x10ffffu}) {
        std::string ours;
        kit::WriteUtf8(c, &ours);
        FcChar8 theirs[FC_UTF8_MAX_LEN];
        const int n = FcUcs4ToUtf8(c, theirs);
        EXPECT_EQ(ours, std::string(reinterpret_cast<const char*>(theirs), size_t(n))) << c;
    }
}

}  // namespace

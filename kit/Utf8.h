// UTF-8 read the way the Linux kit's fontconfig reads it (leads of up to six
// bytes, overlong forms decoded; what may be drawn is judged afterwards),
// for platforms without fontconfig, so that a string is cleaned alike on all.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// One sequence at text (size bytes left, at least 1): its length, with the
// code point in c, or -1 when malformed.
int ReadUtf8(const unsigned char* text, int size, uint32_t* c);

// c (below U+110000) as UTF-8, appended to out.
void WriteUtf8(uint32_t c, std::string* out);

}  // namespace kit

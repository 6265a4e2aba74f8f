// Resource definitions as text: one resource after another, in the order
// they are stored.
//
//   # a comment
//   key . 255                        a pixel character and its colour-map index
//   resource TYPE ID ["NAME"]        TYPE four characters (or 0x...), ID signed
//     message WHAT                   a flattened message, no fields; WHAT
//                                    a number or four characters: 'abcd'
//     string "TEXT"                  the text and its NUL (\" \\ \n \t \xHH)
//     version 1.2.3 VARIETY N "SHORT" "LONG"
//                                    one 340-byte version record; VARIETY is
//                                    development, alpha, beta, gamma,
//                                    golden_master or final
//     icon WxH                       then H lines "row PIXELS", W key
//                                    characters each, top row first
//     hex 00 ff 0a0b                 raw bytes
//
// A resource's data is its lines' bytes in order. Resources of the types the
// platform reads are checked as it would check them (icon sizes, version
// size, MIME strings, the message).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/ResourceBlock.h"

namespace rsrc {

// "FILE:LINE: what".
class DefinitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<Resource> ParseDefinitions(const std::string& text, const std::string& fileName);

}  // namespace rsrc

// UTF-8 inside, UTF-16 at the system's edge; one-line messages to the user.
#pragma once

#include <string>

namespace scr {

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// The message on standard error, or in a message box when the program has no
// console to write to (started from the desktop).
void Complain(const std::string& message);
// Text for standard output (help, version), the same way.
bool Say(const std::string& text);

}  // namespace scr

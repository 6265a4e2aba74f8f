/*
 * Splices an output's name into a file path; MemberPath inserts the name unchanged, so one holding
 * '/' needs FileSafeName first.
 */
#include "host/linux/OutputSet.h"

namespace host {

OutputSet::~OutputSet() = default;

std::string MemberPath(const std::string& path, const std::string& name)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // This may hit a dot in a directory: in "a.b/trace" it lies before start, so name goes at the
    // end.
    size_t dot = path.rfind('.');
    // A leading dot names a hidden file; it is no extension.
    if (dot == std::string::npos || dot <= start)
        return path + "." + name;
    return path.substr(0, dot) + "." + name + path.substr(dot);
}

std::string FileSafeName(const std::string& name, const std::string& fallback)
{
    std::string safe;
    for (char c : name) {
        if (safe.size() == 64)
            break;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    return safe.empty() ? fallback : safe;
}

}  // namespace host

/*
 * Backslashes are turned into slashes first, so "a\..\b" is rejected like "a/../b", and "C:x"
 * fails the drive test.
 */
#include "update/SafePath.h"

#include <cctype>
#include <sstream>

bool IsContainedRelativePath(const std::string& path)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (!p.empty() && p.front() == '/')
        return false;
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
        return false;
    std::stringstream parts(p);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..")
            return false;
    return true;
}

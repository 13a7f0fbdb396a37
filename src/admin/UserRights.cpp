/*
 * Keeps user rights as a string of '0' and '1' characters, where right id n is character n - 1. It
 * supplies a default string per user type, merges ticks into a rights string and tests single
 * rights. It also trims blanks and compares passwords after trimming.
 */
#include "admin/UserRights.h"

namespace {

const char* const kBackOfficeDefault =
    "000010010000000111111111110000111110000011111000001111100011110000000000000000000000111100111111101100010110011"
    "111100001111111110111001000110100000110000000000000000000000000000000";
const char* const kClerkDefault =
    "000000000000000110011100111001110010000011001000001101100000000000000000000000000000000000000000000000000110011"
    "000000001000000000100000000000000000000000000000000000000000000000000";

}  // namespace

std::string DefaultRightsOfType(const std::string& type, const std::string& current)
{
    if (type == kClerkType)
        return kClerkDefault;
    if (type == kBackOfficeType)
        return kBackOfficeDefault;
    // Any type other than the two known ones keeps its current rights.
    return current;
}

std::string MergeRights(const std::string& given, const std::vector<TRightTick>& ticks)
{
    std::string rights = given;
    for (const TRightTick& t : ticks) {
        // Ids below 1 have no position and are skipped.
        if (t.id < 1)
            continue;
        const size_t at = static_cast<size_t>(t.id) - 1;
        // A short string is padded with '0': id 5 on "11" grows it to "11000" before character 4
        // is set.
        if (rights.size() <= at)
            rights.resize(at + 1, '0');
        rights[at] = t.granted ? '1' : '0';
    }
    return rights;
}

bool RightGranted(const std::string& rights, int id)
{
    // An id past the end of the string, or below 1, counts as not granted.
    return id >= 1 && static_cast<size_t>(id) <= rights.size() && rights[static_cast<size_t>(id) - 1] == '1';
}

std::string TrimBlanks(const std::string& text)
{
    // Blanks are space, tab, CR and LF; an all-blank or empty text gives an empty string.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool PasswordsAgree(const std::string& first, const std::string& second)
{
    return TrimBlanks(first) == TrimBlanks(second);
}

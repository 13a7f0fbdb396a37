#pragma once
// The rules of the users and rights windows that need no window: the default rights of a user type, the
// merge of the ticks of a rights list into a rights string, the password boxes' test.
#include "core/Rights.h"

#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kBackOfficeType = "内勤人员";
inline constexpr const char* kClerkType = "营业员";
inline constexpr const char* kAdministrator = "管理员";

// The rights a new user of this type starts with; an unknown type keeps current.
std::string DefaultRightsOfType(const std::string& type, const std::string& current);

// One row of the rights list: the right's number and whether it is ticked.
struct TRightTick {
    int id;
    bool granted;
};
// given with each listed right's character set to its tick; rights not listed keep their character, and the
// string grows with "0" when a right lies beyond it.
std::string MergeRights(const std::string& given, const std::vector<TRightTick>& ticks);
// Whether right id is granted by rights.
bool RightGranted(const std::string& rights, int id);

// The two password boxes agree when they are equal without their outer blanks.
bool PasswordsAgree(const std::string& first, const std::string& second);
std::string TrimBlanks(const std::string& text);

#pragma once
// A salesperson's till rights: a string of '0' and '1' where character t (counted from 1) grants till function
// t. Only the functions with a box in the rights dialog are changed by it; every other character is kept.
#include <map>
#include <string>
#include <utility>
#include <vector>

inline constexpr size_t kEmployRightsLength = 147;

// The dialog's boxes: character number and caption, in the dialog's order.
const std::vector<std::pair<int, std::string>>& EmployRightBoxes();

// The string the dialog works on: a blank one becomes 147 '0's, a shorter one is padded with '0' to 147.
std::string PaddedEmployRights(const std::string& rights);

bool EmployRightOn(const std::string& rights, int character);

// rights (padded first) with the given characters set; characters not named keep their value.
std::string WithEmployRights(const std::string& rights, const std::map<int, bool>& boxes);

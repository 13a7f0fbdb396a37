#pragma once
// Company-wide key/value settings kept on the server, through the scripts "simplevalue-get",
// "simplevalue-insert" and "simplevalue-update".
#include <string>

std::string GetSimpleValue(const std::string& key);
void SetSimpleValue(const std::string& key, const std::string& value);

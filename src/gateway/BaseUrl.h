#pragma once
// The prefix of every request URL: scheme, host, port and a leading path of the account's data host.
#include <string>

void SetBaseUrl(const std::string& url);
std::string GetBaseUrl();

#pragma once
// Logs the gateway client in to a service on loopback the way the login window's back-end step does:
// base URL, bearer token and the service's route table. The caller sets the rest of the current user.
#include <string>

void GatewayLogin(int port, const std::string& account, const std::string& userName, const std::string& password);

#pragma once
// Options and shop settings the bill windows read and the settings windows write (toption, myset), and the
// procedures of the bill grids: the colour group of a goods code and the option refresh.
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace documents {

void RegisterOptions(svc::HttpService& service);

}  // namespace documents

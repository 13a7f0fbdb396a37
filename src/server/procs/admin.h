#pragma once
// The administration of the service: operators (users and their rights), the right names the rights window
// lists, the password change, and the one default receipt per report class.
#include "server/db/Database.h"
#include "server/http/Service.h"

namespace svc { class HttpService; }

namespace procs {

inline constexpr const char* kClerkType = "营业员";
inline constexpr const char* kBackOfficeType = "内勤人员";

void RegisterAdmin(svc::HttpService& service);

// The right names and groups of a new account (purview rows).
void SeedRightNames(db::Connection& c);
// Names and groups of the seeded rights brought back to the list above (they once named add, edit, delete and
// audit of several bill families one right off).
void SyncRightNames(db::Connection& c);

}  // namespace procs

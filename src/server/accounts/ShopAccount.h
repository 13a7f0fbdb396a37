#pragma once
// The shop's own account as the service holds it: the name the clients log in with, kept with the account's data
// so that every service on the same database answers to it, and what a new account starts with.
#include <string>

#include "server/db/Database.h"

namespace accounts {

// The name this service answers to. A name given (command line or settings file) is recorded with the data,
// renaming the account recorded before; without one, the recorded name holds; with none recorded, fallback is
// recorded. Raises when the name given belongs to another account of this service, or cannot be an account's
// (AccountNameFault), before anything is written.
std::string ServiceAccountName(db::Connection& c, const std::string& given, const std::string& fallback);

// Why the name cannot be an account's ("" when it can). The name is kept with the data and handed to anyone who
// asks the directory: it is held to its column as any posted text (its length, text XML carries) and holds no
// control character nor one that prints nothing (a direction mark would turn what the clients show around).
std::string AccountNameFault(const std::string& name);

// A new account: its "管理员" with this password and what a shop needs before its first sale: the starter print
// templates (the 58 mm ticket as the till's ticket), and a card kind that card payments are booked under, which
// the shop may rename. False, and nothing added, when the account has its "管理员" already.
bool OpenAccount(db::Connection& c, const std::string& adminPassword);

// The card kind a new account starts with (a row of the bank accounts).
inline constexpr const char* kStarterCardKind = "银行卡";

}  // namespace accounts

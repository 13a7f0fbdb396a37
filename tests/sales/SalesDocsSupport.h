#pragma once
// What the wholesale and return tests share beyond the till's fixture: a session of another operator with
// some rights taken away, and the refusal text of a call.
#include <functional>
#include <initializer_list>
#include <string>

// Logs in a new operator with every right but the ones named (numbers as the rights table counts them,
// from 1) and makes it the session's until destroyed.
class TOtherOperator {
public:
    TOtherOperator(const char* name, std::initializer_list<int> withoutRights);
    ~TOtherOperator();

private:
    std::string token_;
};

// The message of what the call raised, or "accepted".
std::string Refusal(const std::function<void()>& call);

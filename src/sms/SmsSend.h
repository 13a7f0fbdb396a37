#pragma once
// The send window's rules, free of widgets: the checks before a send, the groups of at most 90 numbers,
// and the run over the groups that stops at the first refusal and says which groups went out.
#include <exception>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kSmsGroupSize = 90;
inline constexpr int kSmsMaxChars = 70;

// Characters of a message as the service counts them (UTF-16 code units).
int SmsMessageLength(const std::string& message);
// "剩余字符数：" and what is left of the 70, never below 0.
std::string RemainingCharsText(const std::string& message);

// Raises the refusal of a send that must not start: more lines than the balance, a message too long.
void CheckSendable(int lineCount, int balance, const std::string& message);
// The message carries its sender's signature in brackets: both "【" and "】" appear in it.
bool HasSignature(const std::string& message);

int GroupCount(int lineCount);   // lineCount / 90 + 1: a last empty group sends nothing
// The sendable numbers of group k (trimmed), comma-joined; "" when it holds none.
std::string GroupNumbers(const std::vector<std::string>& lines, int group);
bool AnySendableNumber(const std::vector<std::string>& lines);

struct TSendRun {
    std::string LastResult;      // the text of the last group sent ("" when none was sent)
    int GroupsDone = 0;          // groups through which the run went: their lines are sent
    int GroupsSent = 0;          // of those, the groups that held numbers and went to the service
    bool Refused = false;        // a group was refused (its text in RefusalText) or failed (Error)
    std::string RefusalText;
    std::exception_ptr Error;
    // The lines of the groups before the refused one (all lines when nothing was refused).
    std::vector<std::string> SentLines(const std::vector<std::string>& lines) const;
};

// Sends each group through send (numbers, message) -> result text, in order, and reports progress
// (group done, group count). Stops at the first text that is not "发送成功" or the first error.
TSendRun RunSendGroups(const std::vector<std::string>& lines, const std::string& message,
                       const std::function<std::string(const std::string&, const std::string&)>& send,
                       const std::function<void(int, int)>& progress = {});

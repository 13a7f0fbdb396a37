/*
 * Implements the send window's rules over plain strings and line lists. SmsMessageLength feeds
 * both the remaining-characters label and CheckSendable, which a caller runs before a send.
 * RunSendGroups cuts the lines into groups with GroupCount and GroupNumbers and passes each group
 * that holds numbers to the caller's send function. It records in a TSendRun how far it got, and
 * SentLines turns that back into the lines that went out.
 */
#include "sms/SmsSend.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "sms/SmsData.h"
#include "sms/SmsService.h"

int SmsMessageLength(const std::string& message)
{
    int units = 0;
    for (unsigned char c : message) {
        // Continuation bytes (10xxxxxx) are skipped, so each UTF-8 character counts once, at its
        // lead byte. "短信a" is seven bytes but three units, and a four-byte emoji counts two.
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;   // a character beyond the basic plane takes two UTF-16 units
    }
    return units;
}

std::string RemainingCharsText(const std::string& message)
{
    return "剩余字符数：" + std::to_string(std::max(0, kSmsMaxChars - SmsMessageLength(message)));
}

void CheckSendable(int lineCount, int balance, const std::string& message)
{
    // The balance is checked before the length, so a send that fails both checks reports the
    // balance.
    if (lineCount > balance) throw EDumoError("余额不足，请充值后再发或减少手机号码个数！");
    if (SmsMessageLength(message) > kSmsMaxChars) throw EDumoError("内容过长，请分两次发！");
}

bool HasSignature(const std::string& message)
{
    return message.find("【") != std::string::npos && message.find("】") != std::string::npos;
}

int GroupCount(int lineCount) { return lineCount / kSmsGroupSize + 1; }

std::string GroupNumbers(const std::vector<std::string>& lines, int group)
{
    std::string out;
    const size_t first = static_cast<size_t>(group) * kSmsGroupSize;
    const size_t end = std::min(lines.size(), first + kSmsGroupSize);
    for (size_t i = first; i < end; ++i) {
        if (!IsSendableNumber(lines[i])) continue;
        if (!out.empty()) out += ',';
        out += TrimBlanks(lines[i]);
    }
    return out;
}

bool AnySendableNumber(const std::vector<std::string>& lines)
{
    return std::any_of(lines.begin(), lines.end(), IsSendableNumber);
}

std::vector<std::string> TSendRun::SentLines(const std::vector<std::string>& lines) const
{
    if (!Refused) return lines;
    // A run refused in its third group, after two groups were done, gives the first 180 lines.
    const size_t n = std::min(lines.size(), static_cast<size_t>(GroupsDone) * kSmsGroupSize);
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n)};
}

TSendRun RunSendGroups(const std::vector<std::string>& lines, const std::string& message,
                       const std::function<std::string(const std::string&, const std::string&)>& send,
                       const std::function<void(int, int)>& progress)
{
    TSendRun run;
    const int groups = GroupCount(static_cast<int>(lines.size()));
    for (int k = 0; k < groups; ++k) {
        const std::string numbers = GroupNumbers(lines, k);
        if (!numbers.empty()) {
            std::string text;
            try {
                text = send(numbers, message);
            } catch (...) {
                run.Refused = true;
                run.Error = std::current_exception();
                return run;
            }
            if (text != kSendOk) {
                run.Refused = true;
                run.RefusalText = text;
                return run;
            }
            run.LastResult = text;
            ++run.GroupsSent;
        }
        // A group with no sendable numbers still counts as done and still reports progress.
        run.GroupsDone = k + 1;
        if (progress) progress(k + 1, groups);
    }
    return run;
}

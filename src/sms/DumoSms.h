#pragma once
// DumoSMS: the SMS windows and the client of the SMS web service, a shared library loaded at run time
// (libDumoSMS.so). Hosts resolve these by name. Text is zero-terminated UTF-8. No error leaves an export:
// each is caught at the boundary, shown in the library's error box and answered with the failure value.
#include <cstdint>

#if defined(DUMOSMS_BUILD)
#define DUMOSMS_API __attribute__((visibility("default")))
#else
#define DUMOSMS_API
#endif

extern "C" {

// The host's history of sent messages. Read: with a null buffer, the size the history's packet text
// needs (its length + 1); otherwise the text with its zero is copied when it fits in ASize bytes and its
// length is answered, and when it does not fit nothing is written and the size needed is answered.
typedef int (*TSmsReadHistory)(char* ABuffer, int ASize);
// Append: one sent message, the numbers as comma-separated text, the send time as text, their count.
typedef void (*TSmsAppendHistory)(const char* AMsg, const char* AMobiles, const char* ADate, int ANum);

// The layouts of the recipient table (kind 1) and the group table (kind 2) as packet text. A null
// buffer answers the text's length + 1; otherwise the text with its zero is copied when it fits in ASize
// bytes and its length is answered; when it does not fit nothing is written and length + 1 is answered.
// Any other kind, and a failure, answers 0.
DUMOSMS_API int DLLGetStruct(char* ABuffer, int ASize, int AKind);
DUMOSMS_API int DLLInitCallBackFun(TSmsReadHistory AReadHistory, TSmsAppendHistory AAppendHistory);
// Each non-empty packet replaces its table. 0 done; 1 not done (no data module, or a text that is no packet).
DUMOSMS_API int DLLInitData(const char* AContacts, const char* AGroups);
// AAppHandle: the window id of the host's main window (0: none). 0 when the main window closed with
// OK, otherwise 1 (its commands close it without OK).
DUMOSMS_API int ShowDLLMainForm(uintptr_t AAppHandle);
DUMOSMS_API unsigned char ShowLoginSms(uintptr_t AAppHandle, const char* APhones);
DUMOSMS_API unsigned char ShowBatchSent(uintptr_t AAppHandle, const char* AUserName, const char* APassword,
                                        const char* APhones, const char* AContent);

// For runs without a screen (tests): every box of the library goes to the hook, which answers with the
// button chosen (the library's TMsgButton values); null restores the real boxes.
typedef int (*TSmsMessageHook)(const char* ATitle, const char* AText, int AButtons);
DUMOSMS_API void DumoSmsSetMessageHook(TSmsMessageHook AHook);

}

#pragma once
// DumoPrint's public interface: one print object per job, created through the library's C factory.
// Nothing but status codes and texts crosses the boundary: no exception leaves the library.
#include <cstdint>
#include <string>

// Status codes keep the values of the platform's result codes so callers can log them unchanged.
using TPrintResult = int32_t;
inline constexpr TPrintResult PRINT_S_OK = 0;
inline constexpr TPrintResult PRINT_E_UNEXPECTED = static_cast<int32_t>(0x8000FFFFu);
inline constexpr TPrintResult PRINT_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
inline constexpr TPrintResult PRINT_E_POINTER = static_cast<int32_t>(0x80004003u);
inline constexpr TPrintResult PRINT_E_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr TPrintResult PRINT_E_CLASSNOTREG = static_cast<int32_t>(0x80040154u);
inline bool PrintSucceeded(TPrintResult r) { return r >= 0; }

// Identifiers shared by DumoNet2 and DumoPrint.
inline constexpr const char* CLSID_LocalPrint = "{6B1C3E52-9A47-4D0B-8E21-3F5D7C90A1E4}";
inline constexpr const char* PROGID_LocalPrint = "DumoPrint.LocalPrint";
inline constexpr const char* IID_IDumoUnknown = "{00000000-0000-0000-C000-000000000046}";
inline constexpr const char* IID_ILocalPrint = "{A3F0B8D1-5C2E-4E6A-9B7D-1E4C2F8A6D30}";
inline constexpr const char* IID_IFrxTemplateRW2 = "{D94E7A20-3B61-4F8C-A5E2-7C0B9D3F1E58}";
// The registry file written by registration, in the program folder.
inline constexpr const char* kPrintRegistryFile = "dumoprint.reg";

// Reference counting and interface queries, as every object handed across the boundary offers them.
class IDumoUnknown {
public:
    virtual TPrintResult QueryInterface(const char* iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IDumoUnknown() = default;
};

// The caller's template store. Templates travel as whole byte strings; an empty one means "no design yet".
// Both methods report failure by their result and never throw.
class IFrxTemplateRW2 : public IDumoUnknown {
public:
    virtual TPrintResult WriteTemplate(const std::string& AData, bool& AResult) = 0;
    virtual TPrintResult ReadTemplate(std::string& AName, std::string& AData) = 0;

protected:
    ~IFrxTemplateRW2() = default;
};

// One print job. Every method returns PRINT_S_OK or a failure code; ErrorText gives the message of the
// last failure (empty after a success), which the caller shows.
class ILocalPrint : public IDumoUnknown {
public:
    // name=value lines; replaces the lines of an earlier call.
    virtual TPrintResult AddVariables(const std::string& AData) = 0;
    // AData: the table's XML data packet. AFieldAliases: FieldName=Caption items, comma-delimited.
    virtual TPrintResult AddData(const std::string& AData, const std::string& ADataSetName,
                                 const std::string& ADataSourceName, const std::string& AMasterFieldName,
                                 const std::string& AFieldAliases) = 0;
    virtual TPrintResult Design() = 0;
    virtual TPrintResult Priview() = 0;
    virtual TPrintResult Print(bool AIsDirectPrint) = 0;
    // AFrxTemplateRW must offer IFrxTemplateRW2; null clears the callback.
    virtual TPrintResult Open(IDumoUnknown* AFrxTemplateRW) = 0;
    virtual std::string ErrorText() const = 0;

protected:
    ~ILocalPrint() = default;
};

extern "C" {
// Creates a new, independent object of the class. *object gets one reference (release it when done).
TPrintResult DumoPrint_GetClassObject(const char* classId, const char* iid, void** object);
// PRINT_S_OK while no object lives, 1 otherwise.
TPrintResult DumoPrint_CanUnloadNow();
// Records this library's path under the class id in the registry file (null: the program folder's
// "dumoprint.reg"); unregistering removes the entry.
TPrintResult DumoPrint_RegisterServer(const char* registryFile);
TPrintResult DumoPrint_UnregisterServer(const char* registryFile);
}

// Caller side (library printloader): creates a LocalPrint object by its class id through the registry
// file. On failure *object stays null and errorText gets the message to show.
TPrintResult CreateLocalPrintObject(const std::string& registryFile, ILocalPrint** object, std::string& errorText);

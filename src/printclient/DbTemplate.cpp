/*
 * Implements the reference-counted template callback. QueryInterface hands out this same object
 * for both accepted interface ids, and Release deletes it when the count reaches zero. Reads and
 * writes go through the borrowed template string and saver until Detach nulls both.
 */
#include "printclient/DbTemplate.h"

#include <cstring>
#include <exception>

#include "core/LogFile.h"
#include "printclient/SaveTemplate.h"

TDbTemplate::TDbTemplate(const std::string& AName, ISaveTemplate* ASaver, std::string* AStream)
    : TemplateName(AName), Template(AStream), Saver(ASaver) {}

TPrintResult TDbTemplate::QueryInterface(const char* iid, void** object) {
    if (!object) return PRINT_E_POINTER;
    *object = nullptr;
    // A null or unknown iid answers "no interface" and leaves *object null.
    if (!iid || (std::strcmp(iid, IID_IFrxTemplateRW2) != 0 && std::strcmp(iid, IID_IDumoUnknown) != 0))
        return PRINT_E_NOINTERFACE;
    *object = static_cast<IFrxTemplateRW2*>(this);
    // The pointer handed out carries its own reference, which the receiver must Release.
    AddRef();
    return PRINT_S_OK;
}

uint32_t TDbTemplate::Release() {
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

void TDbTemplate::Detach() {
    Template = nullptr;
    Saver = nullptr;
}

TPrintResult TDbTemplate::WriteTemplate(const std::string& AData, bool& AResult) {
    AResult = false;
    if (!Template || !Saver) return PRINT_E_UNEXPECTED;
    try {
        *Template = AData;
        Saver->SaveTemplate();
        AResult = true;
        return PRINT_S_OK;
    } catch (const std::exception& e) {
        // The print server learns only that the save failed; the reason goes to the log.
        WriteLog("保存报表模板失败：" + std::string(e.what()));
        return PRINT_E_FAIL;
    } catch (...) {
        return PRINT_E_FAIL;
    }
}

TPrintResult TDbTemplate::ReadTemplate(std::string& AName, std::string& AData) {
    // Both outputs are cleared first, so a detached callback answers with an empty name and empty
    // data.
    AName.clear();
    AData.clear();
    if (!Template) return PRINT_E_UNEXPECTED;
    try {
        AName = TemplateName;
        AData = *Template;
        return PRINT_S_OK;
    } catch (...) {
        return PRINT_E_FAIL;
    }
}

#pragma once
// The template callback handed to the print object: reads the job's template bytes, and on a designer save
// puts the new bytes into the job and has the job's saver upload them.
#include <atomic>
#include <string>

#include "printserver/ILocalPrint.h"

class ISaveTemplate;

class TDbTemplate final : public IFrxTemplateRW2 {
public:
    // AStream stays the caller's, and so does ASaver: both must outlive the callback or be cut off with
    // Detach first. The new object carries one reference, the caller's.
    TDbTemplate(const std::string& AName, ISaveTemplate* ASaver, std::string* AStream);
    TDbTemplate(const TDbTemplate&) = delete;
    TDbTemplate& operator=(const TDbTemplate&) = delete;

    TPrintResult QueryInterface(const char* iid, void** object) override;
    uint32_t AddRef() override { return ++refCount_; }
    uint32_t Release() override;

    TPrintResult WriteTemplate(const std::string& AData, bool& AResult) override;
    TPrintResult ReadTemplate(std::string& AName, std::string& AData) override;

    // After this every read and write fails: the job behind it is gone.
    void Detach();

private:
    ~TDbTemplate() = default;

    std::string TemplateName;
    std::string* Template;
    ISaveTemplate* Saver;
    std::atomic<uint32_t> refCount_{1};
};

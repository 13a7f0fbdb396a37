#pragma once
// The print object behind the class LocalPrint: collects one job's tables and variables, keeps the
// caller's template callback and runs a fresh report driver for every design, preview or print.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "printserver/ILocalPrint.h"
#include "printserver/SaveReportTemplate.h"

class TDataSet;
class TDumoReport;

class TLocalPrint final : public ILocalPrint, public ISaveReportTemplate {
public:
    TLocalPrint();
    TLocalPrint(const TLocalPrint&) = delete;
    TLocalPrint& operator=(const TLocalPrint&) = delete;

    TPrintResult QueryInterface(const char* iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    TPrintResult AddVariables(const std::string& AData) override;
    TPrintResult AddData(const std::string& AData, const std::string& ADataSetName, const std::string& ADataSourceName,
                         const std::string& AMasterFieldName, const std::string& AFieldAliases) override;
    TPrintResult Design() override;
    TPrintResult Priview() override;
    TPrintResult Print(bool AIsDirectPrint) override;
    TPrintResult Open(IDumoUnknown* AFrxTemplateRW) override;
    std::string ErrorText() const override { return FErrorText; }

    bool SaveReportTemplate(const std::string& AStream) override;

    // Objects alive in this library; the library may be unloaded only at zero.
    static int LiveObjects() { return liveObjects_.load(); }

    struct TTable {
        std::string Name;                      // FDataSets' text
        std::unique_ptr<TDataSet> DataSet;
        std::string DataSourceName;            // FDataSources' text
        std::string FieldAliases;
        int Master = -1;
        std::string MasterFields, IndexFields;
    };
    const std::vector<TTable>& Tables() const { return FTables; }
    const std::vector<std::string>& Variables() const { return FVariables; }

private:
    ~TLocalPrint();
    template <typename F>
    TPrintResult Guard(F&& body);
    void Prepare(TDumoReport& driver);
    void CheckGui() const;

    std::vector<TTable> FTables;
    std::vector<std::string> FVariables;
    IFrxTemplateRW2* FTemplateRW = nullptr;
    std::string FErrorText;
    std::atomic<uint32_t> refCount_{1};
    static std::atomic<int> liveObjects_;
};

#pragma once
// One print job for one report: the print object, the template fetched from the server, and the upload
// of a template saved in the designer. The class functions manage the report templates on the server.
#include <atomic>
#include <string>

#include "core/DataPacket.h"
#include "printserver/ILocalPrint.h"
#include "printclient/InterfacePtr.h"
#include "printclient/SaveTemplate.h"

class TDataSet;
class TDbTemplate;

class TDalFrxReport final : public ISaveTemplate {
public:
    // Creates the print object first (EDumoError when DumoPrint cannot be created, before any server call),
    // then loads the template. The job comes with one reference, the caller's.
    static TInterfacePtr<TDalFrxReport> Create(int AReportId);
    TDalFrxReport(const TDalFrxReport&) = delete;
    TDalFrxReport& operator=(const TDalFrxReport&) = delete;

    TPrintResult QueryInterface(const char* iid, void** object) override;
    uint32_t AddRef() override { return ++refCount_; }
    uint32_t Release() override;

    void LoadTemplate();
    // Hands the print object a template callback on this job's template; callers pass the job as ASaver.
    void OpenTemplate(ISaveTemplate* ASaver);
    void AddVariables(const std::string& AText);
    void AddData(const TDataPacket& AData, const std::string& ADataSetName, const std::string& ADataSourceName,
                 const std::string& AMasterFieldName, const std::string& AFieldAliases);
    void Design();
    void Preview();
    void Print(bool ADirect);
    // What a print-menu item does with its job (tag as the menu gives it): the template opened with this job
    // as its saver, then for a negative tag the designer, a receipt report printed at once, any other previewed.
    void Run(int ATag);
    // Uploads the template (nothing when it is empty); raises when the server refuses.
    void SaveTemplate() override;

    const std::string& TemplateName() const { return FTemplateName; }
    const std::string& Template() const { return FTemplate; }
    int ReportId() const { return FReportId; }

    static void GetReportClasses(std::string& AText);
    static void GetReportsOfClass(const std::string& AClass, TDataPacket& AData);
    static int GetDefaultTicketId();   // 0 when no report is the default receipt
    static bool IsTicketReport(int AReportId);
    static void GetFieldAliases(TDataSet& ADataSet, bool AWithSizes, std::string& AText);
    static void ExportTemplateToFile(int AReportId, const std::string& AFileName);
    static void ImportTemplateFromFile(int AReportId, const std::string& AFileName);
    static void ClearTemplate(int AReportId);

private:
    explicit TDalFrxReport(int AReportId);
    ~TDalFrxReport();
    void Check(TPrintResult AResult) const;

    TInterfacePtr<ILocalPrint> Printer;
    std::string FTemplate;
    std::string FTemplateName;
    int FReportId = 0;
    // The last callback handed out; cut off when the job goes, as it points into the job.
    TDbTemplate* FCallback = nullptr;
    std::atomic<uint32_t> refCount_{1};
};

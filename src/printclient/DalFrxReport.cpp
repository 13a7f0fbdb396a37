/*
 * Implements the print job. Create makes the print object first, then loads the report's template
 * row from the server into memory. Run opens the template with a callback on that memory and the
 * job as saver, then designs, prints or previews it. Check turns every failed print-object call
 * into EDumoError. The job counts its own references and deletes itself at zero; its destructor
 * detaches the last callback and clears the print object's callback. The static functions read
 * report lists and flags from the server and write a template from a file, or an empty one, back
 * to it.
 */
#include "printclient/DalFrxReport.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "printclient/CoLocalPrint.h"
#include "dal/DalGlobals.h"
#include "printclient/DalMyIniFile.h"
#include "core/DataSet.h"
#include "printclient/DbTemplate.h"
#include "core/Errors.h"
#include "dal/StringList.h"
#include "core/Rights.h"
#include "gateway/UserInfo.h"
#include "gateway/WebHelper.h"

namespace {

// Joined in this order with commas by GetReportClasses.
const char* const kReportClasses[] = {"采购入库单报表", "销售单报表", "调拨单报表", "损溢单报表", "采购退货单报表",
                                      "销售退货单报表", "收款单", "客户订补货单", "打印条码"};

TDataPacket TemplateRow(int AReportId) {
    return TWebHelper::SelectDataByPairs("DALURL_Report_GetTemplateById", "id=" + std::to_string(AReportId));
}

// The report's row fetched again, its template replaced and sent back. A report without a row gives a
// new row holding only the template, which the server refuses.
void PostTemplate(int AReportId, const Value& ATemplate) {
    TDataSet ds;
    ds.SetData(TWebHelper::GetById("DALURL_Report_GetTemplateById", AReportId));
    // Edit or Append puts the dataset in a state where the field can be set; Post commits the row
    // before its data is sent.
    if (ds.IsEmpty())
        ds.Append();
    else
        ds.Edit();
    ds.FieldByName("template").SetValue(ATemplate);
    ds.Post();
    TWebHelper::PostData("DALURL_Report_UpdateTemplate", ds.Data());
}

std::string ReadWholeFile(const std::string& AFileName) {
    std::ifstream in(AFileName, std::ios::binary);
    if (!in) throw EDumoError("无法打开文件 " + AFileName);
    // Reads every byte in binary mode, so the template is not changed by line-ending translation.
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only bad() counts as a read error; reaching the end of the file is not one.
    if (in.bad()) throw EDumoError("读取文件 " + AFileName + " 失败");
    return bytes;
}

}  // namespace

TDalFrxReport::TDalFrxReport(int AReportId) : FReportId(AReportId) {}

TDalFrxReport::~TDalFrxReport() {
    // The print object may still hold the callback; it must not reach into a job that is gone.
    if (FCallback) {
        FCallback->Detach();
        FCallback->Release();
    }
    // Leaves the print object without a callback before the job's template memory is freed.
    if (Printer) Printer->Open(nullptr);
}

TInterfacePtr<TDalFrxReport> TDalFrxReport::Create(int AReportId) {
    // Adopt takes over the single reference the constructor set (refCount_ starts at 1), so the
    // caller holds the only one.
    auto job = TInterfacePtr<TDalFrxReport>::Adopt(new TDalFrxReport(AReportId));
    job->Printer = CoLocalPrint::Create();
    job->LoadTemplate();
    return job;
}

TPrintResult TDalFrxReport::QueryInterface(const char* iid, void** object) {
    if (!object) return PRINT_E_POINTER;
    *object = nullptr;
    // Only ISaveTemplate and the base interface are answered. Both give the same ISaveTemplate
    // pointer with one more reference; any other id leaves *object null.
    if (!iid || (std::strcmp(iid, IID_ISaveTemplate) != 0 && std::strcmp(iid, IID_IDumoUnknown) != 0))
        return PRINT_E_NOINTERFACE;
    *object = static_cast<ISaveTemplate*>(this);
    AddRef();
    return PRINT_S_OK;
}

uint32_t TDalFrxReport::Release() {
    // The decrement and its read are one atomic step, so only the call that brings the count to
    // zero deletes the job.
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

void TDalFrxReport::LoadTemplate() {
    TDataSet ds;
    ds.SetData(TemplateRow(FReportId));
    FTemplate.clear();
    FTemplateName.clear();
    // Without a row, the template and name stay empty, so a later SaveTemplate sends nothing.
    if (!ds.Active() || ds.IsEmpty()) return;
    FTemplate = ds.FieldByName("template").AsValue().AsBytes();
    FTemplateName = ds.FieldByName("name").AsString();
}

void TDalFrxReport::Check(TPrintResult AResult) const {
    if (PrintSucceeded(AResult)) return;
    // Prefers the print object's own error text; otherwise the message carries the numeric result
    // code.
    std::string text = Printer->ErrorText();
    if (text.empty()) text = "打印控件调用失败（错误代码 " + std::to_string(AResult) + "）";
    throw EDumoError(text);
}

void TDalFrxReport::OpenTemplate(ISaveTemplate* ASaver) {
    if (!Printer) throw EDumoError("未引用到对像实例！");
    // The callback points at FTemplate, so a template saved in the designer lands in this job's
    // memory, which SaveTemplate uploads.
    auto* callback = new TDbTemplate(FTemplateName, ASaver, &FTemplate);
    const TPrintResult r = Printer->Open(callback);
    if (!PrintSucceeded(r)) {
        callback->Release();   // the print object keeps the callback it had
        Check(r);
    }
    // Only after the print object has accepted the new callback is the previous one detached and
    // released. The job keeps its own reference in FCallback.
    if (FCallback) {
        FCallback->Detach();
        FCallback->Release();
    }
    FCallback = callback;
}

void TDalFrxReport::AddVariables(const std::string& AText) { Check(Printer->AddVariables(AText)); }

void TDalFrxReport::AddData(const TDataPacket& AData, const std::string& ADataSetName, const std::string& ADataSourceName,
                            const std::string& AMasterFieldName, const std::string& AFieldAliases) {
    Check(Printer->AddData(AData.Xml(), ADataSetName, ADataSourceName, AMasterFieldName, AFieldAliases));
}

void TDalFrxReport::Design() { Check(Printer->Design()); }

void TDalFrxReport::Preview() { Check(Printer->Priview()); }

void TDalFrxReport::Print(bool ADirect) { Check(Printer->Print(ADirect)); }

void TDalFrxReport::Run(int ATag) {
    // A template prints at every till: designing one is for the holders of the template right (the service
    // takes a saved template from nobody else).
    if (ATag < 0 && !CurrentUser.CheckRight(rights::ReportDesign)) return;
    OpenTemplate(this);
    // The server is asked on every run whether the report is a receipt: a receipt prints directly,
    // any other report is previewed.
    if (ATag < 0)
        Design();
    else if (IsTicketReport(FReportId))
        Print(true);
    else
        Preview();
}

void TDalFrxReport::SaveTemplate() {
    if (FTemplate.empty()) return;
    PostTemplate(FReportId, Value(Bytes{FTemplate}));
}

void TDalFrxReport::GetReportClasses(std::string& AText) {
    AText.clear();
    for (const char* c : kReportClasses) {
        // A comma goes before every name but the first, giving "a,b,c".
        if (!AText.empty()) AText += ',';
        AText += c;
    }
}

void TDalFrxReport::GetReportsOfClass(const std::string& AClass, TDataPacket& AData) {
    AData = TWebHelper::SelectDataByPairs("DALURL_Report_GetAll", "reportclass=" + AClass);
}

int TDalFrxReport::GetDefaultTicketId() {
    TDataSet ds;
    ds.SetData(TWebHelper::SelectDataByPairs("DALURL_Report_GetAll", "isdefaultticket=1"));
    // Only the first flagged row counts when several reports are flagged as the default receipt.
    return ds.Active() && !ds.IsEmpty() ? static_cast<int>(ds.FieldByName("reportid").AsInteger()) : 0;
}

bool TDalFrxReport::IsTicketReport(int AReportId) {
    TDataSet ds;
    ds.SetData(TWebHelper::SelectDataByPairs("DALURL_Report_GetById", "id=" + std::to_string(AReportId)));
    // False when the report has no row or its isticket field is false.
    return ds.Active() && !ds.IsEmpty() && ds.FieldByName("isticket").AsBoolean();
}

void TDalFrxReport::GetFieldAliases(TDataSet& ADataSet, bool AWithSizes, std::string& AText) {
    TStringList captions, aliases;
    TDalMyIniFile().GetCaptionTable(captions);
    // Each field whose name appears in the caption table gets a name=caption pair; a field without
    // an entry gets no alias.
    for (int i = 0; i < ADataSet.FieldCount(); ++i) {
        const std::string& name = ADataSet.Fields(i).FieldName();
        const int at = captions.IndexOfName(name);
        if (at >= 0) aliases.SetValues(name, captions.ValueFromIndex(at));
    }
    AText = aliases.DelimitedText(',');
    if (AWithSizes) {
        std::string sizes;
        if (DalSize) DalSize->GetSizeFieldCaptions(sizes);
        // The comma is added even when the size text stays empty, as it does when DalSize is null.
        AText += "," + sizes;
    }
}

void TDalFrxReport::ExportTemplateToFile(int AReportId, const std::string& AFileName) {
    // The file is created and truncated before the server is asked, so a report without a row
    // leaves an empty file.
    std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EDumoError("无法创建文件 " + AFileName);
    TDataSet ds;
    ds.SetData(TemplateRow(AReportId));
    if (ds.Active() && !ds.IsEmpty()) out << ds.FieldByName("template").AsValue().AsBytes();
    out.close();
    // Checked after close, so a failure in the final flush is reported too.
    if (!out) throw EDumoError("写入文件 " + AFileName + " 失败");
}

void TDalFrxReport::ImportTemplateFromFile(int AReportId, const std::string& AFileName) {
    // The file's bytes replace the whole template on the server.
    PostTemplate(AReportId, Value(Bytes{ReadWholeFile(AFileName)}));
}

// An empty Value is posted as the template.
void TDalFrxReport::ClearTemplate(int AReportId) { PostTemplate(AReportId, Value()); }

/*
 * Implements the print object. AddData and AddVariables collect tables and variable lines, Open
 * swaps in the caller's template callback, and Design, Priview and Print each build a fresh
 * TDumoReport, fill it through Prepare and run it. Each public job method runs its work in Guard,
 * which turns exceptions into a result code plus ErrorText. The reference count starts at one and
 * the object deletes itself at zero. liveObjects_ counts the objects alive for the library's
 * unload check.
 */
#include "printserver/LocalPrint.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "core/DataSet.h"
#include "printserver/DumoReport.h"
#include "printserver/ReportError.h"
#include "core/TextUtil.h"

// Shared by every object of the library, so it is atomic.
std::atomic<int> TLocalPrint::liveObjects_{0};

namespace {
// A failure reported by the caller's callback: its own result code travels on.
class ECallbackError : public EDumoError {
public:
    ECallbackError(TPrintResult code, const std::string& message) : EDumoError(message), code_(code) {}
    TPrintResult Code() const { return code_; }

private:
    TPrintResult code_;
};

// For example, PRINT_E_FAIL becomes "0x80004005": "0x" plus 8 hex digits plus the terminator fit
// in 16 bytes.
std::string CodeText(TPrintResult code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}
}  // namespace

TLocalPrint::TLocalPrint() { ++liveObjects_; }

TLocalPrint::~TLocalPrint() {
    // Drops the reference that Open obtained through QueryInterface.
    if (FTemplateRW) FTemplateRW->Release();
    --liveObjects_;
}

TPrintResult TLocalPrint::QueryInterface(const char* iid, void** object) {
    if (!object) return PRINT_E_POINTER;
    *object = nullptr;
    if (!iid) return PRINT_E_NOINTERFACE;
    // ILocalPrint derives from IDumoUnknown, so one pointer answers both ids. ISaveReportTemplate
    // is not offered across the boundary.
    if (std::strcmp(iid, IID_ILocalPrint) == 0 || std::strcmp(iid, IID_IDumoUnknown) == 0) {
        *object = static_cast<ILocalPrint*>(this);
        AddRef();
        return PRINT_S_OK;
    }
    return PRINT_E_NOINTERFACE;
}

uint32_t TLocalPrint::AddRef() { return ++refCount_; }

uint32_t TLocalPrint::Release() {
    // Uses the decremented copy, because after delete this no member may be read.
    const uint32_t left = --refCount_;
    if (left == 0) delete this;
    return left;
}

template <typename F>
TPrintResult TLocalPrint::Guard(F&& body) {
    // Cleared first, so a success leaves ErrorText empty.
    FErrorText.clear();
    try {
        body();
        return PRINT_S_OK;
    } catch (const ECallbackError& e) {
        FErrorText = e.what();
        return e.Code();
    } catch (const std::exception& e) {
        FErrorText = e.what();
    } catch (...) {
        FErrorText = "DumoPrint.LocalPrint: 未知错误";
    }
    return PRINT_E_UNEXPECTED;
}

TPrintResult TLocalPrint::AddVariables(const std::string& AData) {
    return Guard([&] { FVariables = SplitLines(AData); });
}

TPrintResult TLocalPrint::AddData(const std::string& AData, const std::string& ADataSetName,
                                  const std::string& ADataSourceName, const std::string& AMasterFieldName,
                                  const std::string& AFieldAliases) {
    return Guard([&] {
        auto dataSet = std::make_unique<TDataSet>();
        try {
            dataSet->SetData(TDataPacket(AData));
        } catch (const EDumoError& e) {
            // The parse error is rethrown with the table's name, so the message shows which table
            // failed.
            throw EReportError(std::string("数据包无法读取（") + ADataSetName + "）：" + e.what());
        }
        dataSet->Name = ADataSetName;
        TTable table;
        table.Name = ADataSetName;
        table.DataSet = std::move(dataSet);
        table.DataSourceName = ADataSourceName;
        table.FieldAliases = AFieldAliases;
        FTables.push_back(std::move(table));
        const int self = int(FTables.size()) - 1;

        // A link needs both a data source name and a master field.
        if (TrimBlanks(ADataSourceName).empty() || TrimBlanks(AMasterFieldName).empty()) return;
        int master = -1;
        // The first table in order of adding whose data source name matches, case ignored, becomes
        // the master. The new table carries the same name, so it is found only when no earlier
        // table has that name.
        for (size_t i = 0; i < FTables.size(); ++i)
            if (EqualsNoCase(FTables[i].DataSourceName, ADataSourceName)) {
                master = int(i);
                break;
            }
        if (master < 0) return;
        // The table stays registered even when the link is refused.
        if (master == self)
            throw EReportError("数据集 \"" + ADataSetName + "\" 不能以自己为主表（" + ADataSourceName + "）");
        TTable& t = FTables[self];
        t.Master = master;
        // For example, "ID;ORDER_ID" gives MasterFields "ID" and IndexFields "ORDER_ID". Without
        // ';', Master is set but both field lists stay empty.
        const size_t semi = AMasterFieldName.find(';');
        if (semi != std::string::npos) {
            t.MasterFields = AMasterFieldName.substr(0, semi);
            t.IndexFields = AMasterFieldName.substr(semi + 1);
        }
    });
}

TPrintResult TLocalPrint::Open(IDumoUnknown* AFrxTemplateRW) {
    return Guard([&] {
        IFrxTemplateRW2* rw = nullptr;
        if (AFrxTemplateRW) {
            void* p = nullptr;
            const TPrintResult r = AFrxTemplateRW->QueryInterface(IID_IFrxTemplateRW2, &p);
            // A success with a null pointer becomes PRINT_E_NOINTERFACE, while a failure keeps the
            // callee's code. Either way the throw comes before the swap, so the old callback is
            // kept.
            if (!PrintSucceeded(r) || !p)
                throw ECallbackError(PrintSucceeded(r) ? PRINT_E_NOINTERFACE : r, "模板读写对象不支持 IFrxTemplateRW2 接口");
            rw = static_cast<IFrxTemplateRW2*>(p);
        }
        // A null argument reaches here with rw null, so the callback is cleared.
        if (FTemplateRW) FTemplateRW->Release();
        FTemplateRW = rw;
    });
}

void TLocalPrint::CheckGui() const {
    // The designer and preview are widgets, so a plain QCoreApplication is refused.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EReportError("DumoPrint 只能在图形界面程序中显示或打印报表");
}

void TLocalPrint::Prepare(TDumoReport& driver) {
    if (!FTemplateRW) throw EReportError("没有打开报表模板（未调用 Open），无法设计、预览或打印");
    std::string name, bytes;
    // Read afresh for each job, so the latest stored design is used.
    const TPrintResult r = FTemplateRW->ReadTemplate(name, bytes);
    if (!PrintSucceeded(r)) throw ECallbackError(r, "读取报表模板失败（" + CodeText(r) + "）");
    std::vector<TDumoDataSetEntry> entries;
    for (const TTable& t : FTables)
        entries.push_back({t.Name, t.DataSet.get(), t.FieldAliases, t.Master, t.MasterFields, t.IndexFields});
    driver.SetDataSets(entries);
    // Empty bytes mean no design yet, so the driver keeps its empty template.
    if (!bytes.empty()) driver.LoadTemplate(bytes);
    driver.SetFileName(name);
    // Must follow LoadTemplate, because loading replaces the template's variables.
    driver.SetVariables(FVariables);
}

TPrintResult TLocalPrint::Design() {
    return Guard([&] {
        CheckGui();
        // Only the designer gets this object as saver, so a save in it reaches SaveReportTemplate.
        TDumoReport driver(this);
        Prepare(driver);
        driver.Design();
    });
}

TPrintResult TLocalPrint::Priview() {
    return Guard([&] {
        CheckGui();
        TDumoReport driver(nullptr);
        Prepare(driver);
        driver.Preview();
    });
}

TPrintResult TLocalPrint::Print(bool AIsDirectPrint) {
    return Guard([&] {
        CheckGui();
        TDumoReport driver(nullptr);
        Prepare(driver);
        // The result is dropped, so a cancelled dialog or a preview shown instead still returns
        // PRINT_S_OK.
        driver.Print(AIsDirectPrint);
    });
}

bool TLocalPrint::SaveReportTemplate(const std::string& AStream) {
    if (!FTemplateRW) throw EReportError("没有打开报表模板，无法保存");
    bool stored = false;
    const TPrintResult r = FTemplateRW->WriteTemplate(AStream, stored);
    if (!PrintSucceeded(r)) throw ECallbackError(r, "保存报表模板失败（" + CodeText(r) + "）");
    return stored;
}

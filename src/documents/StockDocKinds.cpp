/*
 * Builds the stock bills of goods lines (purchase return, transfer, gain/loss and stock count) as
 * function-local static TStockDocKind values, each made on the first call from GoodsLines and
 * TakeBillKind and then given its own captions, header layout, required fields and print.
 * StockDocKinds lists the four in a fixed order. The remaining functions serve these windows: the
 * purchase return's posting of its cash amount, the clerk's audit refusal, which stock-count sheet
 * actions are open, the store and sheet a count choice remembers, and the pivot of a
 * count-difference reply, one row per goods, colour and size, into the size-matrix grid.
 */
#include "documents/StockDocKinds.h"

#include "core/DateTime.h"
#include "dal/DataHelper.h"
#include "core/SizeColumn.h"

namespace {
using C = THeaderControl;
using I = THeaderItems;

// The toolbar of the kinds that step between bills; the stock count replaces it with its own.
const std::vector<std::string> kSteppingToolbar = {"acPre", "acNext", "acOpen", "|", "acAdd", "acEdit", "acDelete",
                                                   "acSave", "acCancel", "|", "acCheck", "acUnCheck", "|",
                                                   "acImport", "btnPrint", "|", "acExit"};

// What every stock document of goods lines has in common.
void GoodsLines(TStockDocKind& k)
{
    // Each kind calls this before TakeBillKind and its own assignments, and a kind that differs
    // replaces a list outright rather than extending it.
    k.DetailRequired = {{"cInvCode", "", "款号不能为空"}, {"ColorID", "", "颜色不为能空"}};
    k.FooterExcluded = {"ColorID", "iPrice"};
    k.ReadOnlyColumns = {"cInvName", "iNum", "iMoney"};
    k.RowMathsFields = {"iPrice"};
    k.Toolbar = kSteppingToolbar;
}

// Joined appends these after each kind's own entries, so a missing party or store is reported
// before a missing date or code.
const std::vector<TRequiredField> kDateAndCode = {{"dDate", "", "日期不能为空！"}, {"cCode", "", "单据编号不能为空！"}};

std::vector<TRequiredField> Joined(std::vector<TRequiredField> first, const std::vector<TRequiredField>& then)
{
    // first is taken by value, so the caller's list is left alone: Joined({A, B}, kDateAndCode)
    // gives A, B, dDate, cCode.
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

}  // namespace

const TStockDocKind& PurBackDocKind()
{
    static const TStockDocKind kind = [] {
        TStockDocKind k;
        GoodsLines(k);
        k.ClassName = "TfrmPurBack";
        k.Caption = "采购退货单";
        TakeBillKind(k, "PurBack");
        k.Prefix = billprefix::PurchaseReturn;
        k.Dictionary = "Core_PurBack";
        k.Party = TPartyKind::Supplier;
        k.PartyField = "VendorID";
        k.ImportKind = 1;
        k.ReportClass = "采购退货单报表";
        k.PrintTitle = "采 购 退 货 单";
        k.PrintTopFile = "Report/采购退货单.rtf";
        k.PrintBottomFile = "Report/采购退货单1.rtf";
        k.LayoutSection = "PurBack";
        k.StoreCaption = "退货仓";
        k.PartyCaption = "供应商";
        k.DefaultBillType = 101;
        k.HeaderFields = {
            {"dbcmbVendor", "供应商", "VendorID", C::KeyCombo, I::Vendors, 0, 0},
            {"dbcmbStore", "退货仓", "StoreID", C::KeyCombo, I::Stores, 0, 1},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 2},
            {"dbcmbPay", "退  款", "iPay", C::KeyCombo, I::PayModes, 1, 0},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 1, 1},
            {"dbedtCUserName", "操作员", "cUserName", C::ReadOnlyText, I::None, 1, 2},
            {"dbcmbBillTypeId", "退货类型", "BillTypeId", C::KeyCombo, I::PurBackBillTypes, 2, 0},
            {"dbedtOrderCode", "订单编号", "OrderCode", C::Text, I::None, 2, 1},
            {"dbedtCMemo", "备注", "cMemo", C::Text, I::None, 2, 2},
        };
        // Tested in order: vendor, store, date, code.
        k.HeaderRequired = Joined({{"VendorID", "", "供应商不能为空！"}, {"StoreID", "", "退货仓库不能为空！"}}, kDateAndCode);
        k.ImportedValues = {{"iPrice", &TImportLine::IPrice, 0}};
        // The vendor and then the returning store must be chosen before a line may be entered.
        k.LineNeeds = {{"VendorID", "", "请先选择输入“供应商名称”名称！"}, {"StoreID", "", "请先选择输入“退货仓”名称！"}};
        // A scanned piece is not asked about; an imported line is, as a typed cell.
        k.StockCheck = TStockCheck::Warn;
        k.CellScans = TCellScans::SkippedUnlessImported;
        k.GoodsPriceField = "iInvIprice";
        k.PrintHeader = {{"供应商", "VendorID"}, {"退货仓", "StoreID"}, {"单号", "cCode"}, {"日期", "dDate"}};
        // The bill type is left-joined, so a bill without one still prints; the vendor and store
        // are inner-joined, so a header whose vendor or store row is missing yields no print row;
        // @purbackid selects the bill.
        k.PrintHeaderSql =
            "select a.*,  b.cvenname,  b.cvenshortname,  b.cvenphone,  b.cvenbp as cvenmobile,  c.refcaption as "
            "purbackbilltype,  e.cstoname,  e.cstophone  from purback a  inner join vendor b on a.vendorid = "
            "b.vendorid  left join refdict c on a.billtypeid = c.refcode and c.classid = 'purbackbilltype' inner join "
            "store e on a.storeid=e.storeid  where purbackid = @purbackid ";
        k.ListKey = "PurBackId";
        // The header hook is PurBackHeaderPosting below.
        k.HeaderPosting = PurBackHeaderPosting;
        return k;
    }();
    return kind;
}

const TStockDocKind& AdjustDocKind()
{
    static const TStockDocKind kind = [] {
        TStockDocKind k;
        GoodsLines(k);
        k.ClassName = "TfrmAdjust";
        k.Caption = "调拨单";
        TakeBillKind(k, "Adjust");
        k.Prefix = billprefix::Transfer;
        k.Dictionary = "Core_Adjust";
        // The grid print names the receiving store where a supplier would stand and the sending one as its store.
        k.PartyField = "StoreIDin";
        k.PartyCaption = "收货仓";
        // The sending store is the bill's store field, and the stock check below reads that same
        // store.
        k.StoreField = "StoreIDout";
        k.StoreCaption = "出货仓";
        k.ImportKind = 4;
        k.ReportClass = "调拨单报表";
        k.PrintTitle = "调 拨 单";
        k.PrintUnsaved = "数据未保存,请保存后再打印!";
        k.PrintTopFile = "Report/调拨单.rtf";
        k.PrintBottomFile = "Report/调拨单1.rtf";
        k.ImportRefused = "在新单或修改状态下，才可以导入数据！";
        k.LayoutSection = "Adjust";
        k.HeaderFields = {
            {"dbcmbStoreIn", "收货仓", "StoreIDin", C::KeyCombo, I::Stores, 0, 0},
            {"dbcmbStoreOut", "出货仓", "StoreIDout", C::KeyCombo, I::Stores, 0, 1},
            {"dtpDDate", "日  期", "dDate", C::Date, I::None, 0, 2},
            {"dbedtCCode", "单  号", "cCode", C::Text, I::None, 1, 0},
            {"dbedtCUserName", "操作员", "cUserName", C::ReadOnlyText, I::None, 1, 1},
            {"dbedtCMemo", "备  注", "CMemo", C::Text, I::None, 1, 2},
        };
        k.HeaderRequired =
            Joined({{"StoreIDin", "", "收货仓不能为空！"}, {"StoreIDout", "", "出货仓不能为空！"}}, kDateAndCode);
        // A line needs its goods code and a colour other than none (0).
        k.DetailRequired = {{"cInvCode", "", "款号不能为空，请输入款号！！"},
                            {"ColorID", "", "颜色不能为空，请选择一个颜色！"},
                            {"ColorID", "0", "颜色不能为空，请选择一个颜色！"}};
        k.ImportedValues = {{"iPrice", &TImportLine::OPrice, 0}};
        k.LineNeeds = {{"StoreIDin", "", "请先选择输入“收货仓”名称！"}, {"StoreIDout", "", "请先选择输入“出货仓”名称！"}};
        // A cell beyond the sending store's stock is flagged rather than asked about, and its
        // quantity is kept.
        k.StockCheck = TStockCheck::Flag;
        k.StockStoreField = "StoreIDout";
        k.GoodsExtraFields = {"CInvPosition"};
        k.ClerkStoreField = "StoreIDout";
        k.ClerkDateLocked = true;
        // A non-empty ClerkAuditField is what makes ClerkAuditRefusal apply; of these four kinds
        // only the transfer sets it, to the receiving store.
        k.ClerkAuditField = "StoreIDin";
        k.PrintHeader = {{"收货仓", "StoreIDin"}, {"出货仓", "StoreIDout"}, {"单号", "cCode"}, {"日期", "dDate"}};
        k.PrintHeaderSql =
            "select a.*, b.cstoname as cstonamein,  b.cstophone as cstophonein,  c.cstoname as cstonameout,  "
            "c.cstophone as cstophoneout  from adjust a  inner join store b on a.storeidin=b.storeid  inner join "
            "store c on a.storeidout=c.storeid  where adjustid=@adjustid ";
        k.ListKey = "AdjustId";
        return k;
    }();
    return kind;
}

const TStockDocKind& CheckInvDocKind()
{
    static const TStockDocKind kind = [] {
        TStockDocKind k;
        // The gain/loss keeps GoodsLines' toolbar and read-only columns.
        GoodsLines(k);
        k.ClassName = "TfrmCheckInv";
        k.Caption = "损溢单";
        TakeBillKind(k, "CheckInv");
        k.Prefix = billprefix::GainLoss;
        k.Dictionary = "Core_CheckInv";
        k.StoreCaption = "盘点仓";
        k.ImportKind = 5;
        k.PrintTitle = "盘盈盘亏库存调整单";
        k.PrintTopFile = "Report/盘盈盘亏单.rtf";
        k.PrintBottomFile = "Report/盘盈盘亏单1.rtf";
        k.PrintStockRow = true;
        k.ImportRefused = "请先建立新单据，并填写表头数据后再导入明细数据！";
        k.LayoutSection = "CheckInv";
        k.HeaderFields = {
            {"dbcmbStore", "仓库商场", "StoreID", C::KeyCombo, I::Stores, 0, 0},
            {"dtpDDate", "日期", "dDate", C::Date, I::None, 0, 1},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 2},
            {"dbedtCUserName", "操作员", "cUserName", C::ReadOnlyText, I::None, 1, 0},
            {"dbedtCMemo", "备注", "cMemo", C::Text, I::None, 1, 1},
        };
        k.HeaderRequired = Joined({{"StoreID", "", "盘点库不能为空！"}}, kDateAndCode);
        k.ImportedValues = {{"iPrice", &TImportLine::OPrice, 0}};
        k.LineNeeds = {{"StoreID", "", "请先选择输入“盘点仓”名称！"}};
        k.PrintHeader = {{"盘点仓", "StoreID"}, {"", ""}, {"单号", "cCode"}, {"日期", "dDate"}};
        k.ListKey = "CheckInvId";
        return k;
    }();
    return kind;
}

const TStockDocKind& CheckStoreDocKind()
{
    static const TStockDocKind kind = [] {
        TStockDocKind k;
        GoodsLines(k);
        k.ClassName = "TfrmCheckStore";
        k.ImportRefused = "请先建立新单据，并填写表头数据后再导入明细数据！";
        k.Caption = "盘点单";
        TakeBillKind(k, "CheckStore");
        k.Prefix = billprefix::StockCount;
        k.Dictionary = "Core_CheckStoreD";
        k.StoreCaption = "仓库";
        // 上报 and 退回 are the sheet's audit and un-audit; they post nothing.
        k.ImportKind = 8;
        k.PrintTitle = "盘 点 单";
        k.LayoutSection = "CheckStore";
        k.HeaderFields = {
            {"dbcmbStore", "盘点仓库", "StoreID", C::KeyCombo, I::Stores, 0, 0},
            {"dbedtDDate", "库存日期", "DDate", C::Date, I::None, 0, 1},
            {"dbedtCCode", "单号", "cCode", C::Text, I::None, 0, 2},
            {"dbedtCUserName", "操作员", "cUserName", C::ReadOnlyText, I::None, 1, 0},
            {"dbedtCMemo", "备注", "CMemo", C::Text, I::None, 1, 1},
        };
        // The stock count requires its store and month instead of kDateAndCode, so a missing date
        // or code does not stop a save.
        k.HeaderRequired = {{"StoreID", "", "盘点仓名称不能为空！"}, {"cMonth", "", "盘点月份不能为空！"}};
        k.ReadOnlyColumns = {"cInvName", "iNum", "iMoney"};
        // A toolbar of its own without acPre and acNext, in line with Steps being false.
        k.Toolbar = {"acOpen", "|", "acAdd", "acEdit", "acDelete", "acSave", "acCancel", "acCheck", "acUnCheck", "|",
                     "btnPrint", "|", "acCalc", "|", "acImport", "acExit"};
        k.ClerkStoreField = "StoreID";
        k.PrintHeader = {{"仓库", "StoreID"}, {"", ""}, {"单号", "cCode"}, {"日期", "DDate"}};
        k.ListKey = "CheckStoreID";
        k.Steps = false;
        k.MonthField = "cMonth";
        return k;
    }();
    return kind;
}

const std::vector<const TStockDocKind*>& StockDocKinds()
{
    // Taking each address calls its accessor, so building this list builds any of the four kinds
    // not yet built.
    static const std::vector<const TStockDocKind*> kinds = {&PurBackDocKind(), &AdjustDocKind(), &CheckInvDocKind(),
                                                            &CheckStoreDocKind()};
    return kinds;
}

void PurBackHeaderPosting(TDataSet& header)
{
    TField* cash = header.FindField("iCash");
    TField* cashMoney = header.FindField("iCashMoney");
    // A header without iCashMoney is left untouched.
    if (!cashMoney) return;
    const bool refunded = cash && !cash->IsNull() && cash->AsInteger() != 0;
    const TField& money = header.FieldByName("iMoney");
    // A non-null, non-zero iCash writes 0; otherwise iMoney is copied, 0 when null: iCash 1 with
    // iMoney 250 gives 0, iCash null with iMoney 250 gives 250.
    cashMoney->SetAsFloat(refunded || money.IsNull() ? 0.0 : money.AsFloat());
}

std::string ClerkAuditRefusal(const TStockDocKind& kind, int userKind, int userStore, int billStore,
                              const std::string& storeName, bool audit)
{
    // Refused only when the kind names a clerk audit field, the user's kind is 2 and the bill's
    // store differs from the user's; the message then names the store, and audit picks its verb.
    if (kind.ClerkAuditField.empty() || userKind != 2 || billStore == userStore) return {};
    return std::string(audit ? "您只能审核" : "您只能弃审") + "收货仓是 [ " + storeName + " ] 的单据！";
}

TCountSheetActions CountSheetActionsFor(int editState, const TBillState& bill, const std::string& closedMonth,
                                        bool option11, bool submitRight, bool returnRight)
{
    TCountSheetActions a;
    // Every action stays off unless editState is 1 and the bill has a row.
    if (editState != 1 || !bill.HasRow) return a;
    const bool submitted = bill.Auditing == 1;
    // Submit also needs the bill to be editable for the closed month and option 11; Return needs
    // it to be un-auditable; Compare needs only the submitted state and the return right.
    a.Submit = !submitted && submitRight && CanEditBill(bill, closedMonth, option11);
    a.Return = submitted && returnRight && CanUnauditBill(bill, closedMonth);
    a.Compare = submitted && returnRight;
    return a;
}

void TCountChoice::ChooseSheet(int storeId, int sheetId, const std::string& code)
{
    // All three are set together, so the sheet and code always belong to the store chosen with
    // them.
    store_ = storeId;
    sheet_ = sheetId;
    code_ = code;
}

void TCountChoice::ChooseStore(int storeId)
{
    // Choosing the same store keeps the sheet; another store clears the sheet to 0 and empties the
    // code, so no sheet stays chosen under a store it was not picked for.
    if (storeId == store_) return;
    store_ = storeId;
    sheet_ = 0;
    code_.clear();
}

void PivotCountDifferences(TDataSet& reply, TDataSet& grid)
{
    const bool readOnly = grid.ReadOnly;
    // ReadOnly is lifted for the refill, and the Restore guard puts it back together with the
    // controls however the function leaves.
    grid.ReadOnly = false;
    grid.DisableControls();
    struct Restore {
        TDataSet& g;
        bool ro;
        ~Restore()
        {
            g.EnableControls();
            g.ReadOnly = ro;
        }
    } restore{grid, readOnly};
    grid.EmptyDataSet();
    if (reply.Active()) {
        TField& code = reply.FieldByName("CInvcode");
        TField& name = reply.FieldByName("CInvname");
        TField& color = reply.FieldByName("ColorId");
        TField& colorName = reply.FieldByName("ColorName");
        TField& size = reply.FieldByName("SizeId");
        TField& num = reply.FieldByName("INum");
        auto postRow = [&] {
            // In browse mode no row is pending, so the call before the first row and the call
            // after a reply with no rows do nothing.
            if (grid.State() == DataSetState::Browse) return;
            // iNum is set from the sum of the row's size cells just before each row is posted.
            grid.FieldByName("iNum").SetAsFloat(TDataHelper::SumSizeFields(grid));
            grid.Post();
        };
        std::string lastCode;
        // With lastCode empty and lastColor -100, the first reply row starts a grid row.
        int64_t lastColor = -100;
        for (reply.First(); !reply.Eof(); reply.Next()) {
            // Rows join only while code and colour repeat back to back, so the reply must come
            // sorted: A/1, A/1, B/1, A/1 gives three grid rows.
            if (code.AsString() != lastCode || color.AsInteger() != lastColor) {
                postRow();
                lastCode = code.AsString();
                lastColor = color.AsInteger();
                grid.Append();
                grid.FieldByName("CInvcode").SetAsString(lastCode);
                grid.FieldByName("CInvname").SetAsString(name.AsString());
                grid.FieldByName("ColorId").SetAsInteger(lastColor);
                grid.FieldByName("ColorName").SetAsString(colorName.AsString());
            }
            // A size without a grid column is dropped, and a size met twice in one group
            // overwrites the cell rather than adding to it.
            if (TField* cell = grid.FindField(SizeColumnName(size.AsString()))) cell->SetAsFloat(num.AsFloat());
        }
        // Posts the last group, which no following code or colour change would post.
        postRow();
    }
    // The pivoted rows become the grid's stored state, with no pending changes.
    grid.MergeChangeLog();
    if (!grid.IsEmpty()) grid.First();
}

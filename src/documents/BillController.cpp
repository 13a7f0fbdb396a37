/*
 * Drives one document editor: the datasets Header, Detail (the lines as a size matrix) and Ids
 * (recent bill ids), with the service that loads, saves, audits and deletes bills. Load fills all
 * three through TDetailSuspended, so Detail's handlers stay quiet while it loads; SetState keeps
 * Detail read-only unless editing. Lines reach Detail by import, barcode scan or typed cells, and
 * all of them pass through MergeLine or SetCell. The flags importing_, scanning_ and mergingLine_
 * tell CheckCell and Goods where the current line came from. A batch of ImportLine calls belongs
 * between BeginImport and EndImport, which hold the import index.
 */
#include "documents/BillController.h"

#include <cstdlib>

#include "core/Errors.h"
#include "core/TextUtil.h"
#include "dal/BarcodeRule.h"
#include "dal/CDSHelper.h"
#include "dal/DalBillHelper.h"
#include "dal/DataHelper.h"
#include "dal/FuncDb.h"
#include "core/ShopOptions.h"
#include "core/SizeColumn.h"
#include "domain/SaleMath.h"
#include "domain/SizeGridRows.h"

namespace {

// CheckSaved shows this when New or Step is refused because of unsaved changes.
constexpr const char* kUnsavedMessage = "当前单据未保存，请“保存”或“放弃”当前修改后再操作！";

// Both Edit and Insert count as a pending row that still needs Post or Cancel.
bool Editing(const TDataSet& ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }

// The state shown again when the action ends, however it ends.
class TBrowseAfter {
public:
    explicit TBrowseAfter(TBillController& c) : c_(c) {}
    // The destructor runs when an exception is thrown as well, so a failed audit or delete still
    // returns the editor to browsing.
    ~TBrowseAfter() { c_.SetState(esBrowsing); }
    TBrowseAfter(const TBrowseAfter&) = delete;
    TBrowseAfter& operator=(const TBrowseAfter&) = delete;

private:
    TBillController& c_;
};

}  // namespace

// ---------------------------------------------------------------- the load guard

TDetailSuspended::TDetailSuspended(TDataSet& detail) : ds_(detail), readOnly_(detail.ReadOnly)
{
    // Only fields with a handler are kept, and they are kept by name, so the destructor can find
    // them again after the load has rebuilt the columns.
    for (int i = 0; i < ds_.FieldCount(); ++i) {
        TField& f = ds_.Fields(i);
        if (!f.OnChange && !f.OnValidate) continue;
        fields_.push_back({f.FieldName(), std::move(f.OnChange), std::move(f.OnValidate)});
        f.OnChange = nullptr;
        f.OnValidate = nullptr;
    }
    // Each dataset event is moved into its own member slot and cleared, so loading rows fires no
    // post, insert or edit handler.
    for (auto [event, keep] : {std::pair{&ds_.BeforePost, &beforePost_}, {&ds_.AfterPost, &afterPost_},
                               {&ds_.BeforeDelete, &beforeDelete_}, {&ds_.AfterDelete, &afterDelete_},
                               {&ds_.BeforeEdit, &beforeEdit_}, {&ds_.OnNewRecord, &onNewRecord_},
                               {&ds_.AfterCancel, &afterCancel_}, {&ds_.BeforeInsert, &beforeInsert_},
                               {&ds_.AfterInsert, &afterInsert_}}) {
        *keep = std::move(*event);
        *event = nullptr;
    }
    // Loading has to write even into a browsing Detail; the destructor puts the original ReadOnly
    // back.
    ds_.ReadOnly = false;
    ds_.DisableControls();
}

TDetailSuspended::~TDetailSuspended()
{
    // Handlers go back onto fields found by name; a field the load removed loses its handlers.
    ds_.EnableControls();
    for (FieldHandlers& h : fields_)
        if (TField* f = ds_.FindField(h.Name)) {
            f->OnChange = std::move(h.OnChange);
            f->OnValidate = std::move(h.OnValidate);
        }
    ds_.BeforePost = std::move(beforePost_);
    ds_.AfterPost = std::move(afterPost_);
    ds_.BeforeDelete = std::move(beforeDelete_);
    ds_.AfterDelete = std::move(afterDelete_);
    ds_.BeforeEdit = std::move(beforeEdit_);
    ds_.OnNewRecord = std::move(onNewRecord_);
    ds_.AfterCancel = std::move(afterCancel_);
    ds_.BeforeInsert = std::move(beforeInsert_);
    ds_.AfterInsert = std::move(afterInsert_);
    ds_.ReadOnly = readOnly_;
}

// ---------------------------------------------------------------- the bill

TBillController::TBillController(const TDocKind& kind, IBillService& service, TBillEnvironment env)
    : kind_(kind), service_(service), env_(std::move(env))
{
    // Starts read-only to match state_, whose initial value is browsing.
    Detail.ReadOnly = true;   // browsing
}

void TBillController::LoadIds()
{
    Ids.SetData(service_.RecentIds());
    if (Ids.Active()) Ids.First();
}

void TBillController::Load(int id)
{
    // The color lists that CodeEntered caches for each code are fetched again for the new bill.
    colorGroups_.clear();
    TBillPackets packets = service_.Load(id);
    Header.SetData(packets.Header);
    if (Header.Active() && !Header.IsEmpty()) Header.First();
    LoadDetail(packets.Lines, packets.Sizes);
    // New and Delete call Load(-1) for an empty bill, so Ids keeps its position for them.
    if (id > 0 && Ids.Active()) Ids.Locate("id", Value(id));
    if (Loaded) Loaded();
}

void TBillController::LoadDetail(const TDataPacket& lines, const TDataPacket& sizes)
{
    {
        const TDetailSuspended suspended(Detail);
        TDalBillHelper::LoadSizeMatrix(Detail, lines, sizes);
        if (Detail.Active()) Detail.First();
    }
    Detail.ReadOnly = state_ != esEditing;
}

void TBillController::SetState(TEditState state)
{
    state_ = state;
    Detail.ReadOnly = state != esEditing;
    if (StateChanged) StateChanged();
}

bool TBillController::HasBill() const
{
    // A header row appended but not yet posted counts as a bill even while the table is empty.
    return Header.Active() && (Header.State() == DataSetState::Insert || !Header.IsEmpty());
}

int TBillController::CurrentId() const
{
    if (!HasBill()) return 0;
    const TField* key = const_cast<TDataSet&>(Header).FindField(kind_.KeyField);
    // A null key gives 0, as no bill does; a new bill keeps 0 until Save writes the id the service
    // returned.
    return key && !key->IsNull() ? static_cast<int>(key->AsInteger()) : 0;
}

bool TBillController::HasUnsavedChanges() const
{
    if (!Header.Active()) return false;
    // Unsaved means a header in edit or insert, or a Detail with change-log entries or a row not
    // yet posted.
    return Editing(Header) || (Detail.Active() && (Detail.ChangeCount() > 0 || Detail.State() != DataSetState::Browse));
}

bool TBillController::CheckSaved()
{
    if (!HasUnsavedChanges()) return true;
    env_.Inform(kUnsavedMessage);
    return false;
}

TBillActions TBillController::Actions() const
{
    // In TBillRights order: Add, Edit, Delete, Audit.
    const TBillRights rights{env_.HasRight(kind_.RightAdd), env_.HasRight(kind_.RightEdit),
                             env_.HasRight(kind_.RightDelete), env_.HasRight(kind_.RightAudit)};
    TBillActions a = BillActionsFor(state_, TDataHelper::ReadBillState(const_cast<TDataSet&>(Header)),
                                    env_.ClosedMonth(), env_.IsOptionOn(TShopOption::ProcessedBillsEditable), rights);
    // A separate unaudit right can only narrow UnCheck; it never opens it when the audit rules
    // have closed it.
    if (kind_.RightUnaudit != kind_.RightAudit && a.UnCheck) a.UnCheck = env_.HasRight(kind_.RightUnaudit);
    if (!kind_.Audits) a.Check = a.UnCheck = false;
    return a;
}

bool TBillController::New()
{
    if (!CheckSaved()) return false;
    // Load(-1) clears all three tables before Append opens a new header row in Insert.
    Load(-1);
    Header.Append();
    SetState(esEditing);
    return true;
}

void TBillController::Edit() { SetState(esEditing); }

int TBillController::Save()
{
    TDataSet lines, sizes;
    // The service gives the empty flat tables that SaveSizeMatrix fills from the matrix rows.
    service_.OpenLineTables(lines, sizes);
    // Posts a pending line so that it is included in the save.
    Detail.CheckBrowseMode();
    TDalBillHelper::SaveSizeMatrix(Detail, lines, sizes);
    if (!Editing(Header)) Header.Edit();
    // The header totals are recomputed from the flat lines each time, not kept while editing.
    Header.FieldByName("iNum").SetAsFloat(TCDSHelper::SumField("inum", lines));
    Header.FieldByName("iMoney").SetAsFloat(TCDSHelper::SumField("imoney", lines));
    documents::SaveTotals(kind_, Header, lines);
    // The header is posted before its Data is sent, so the packet holds the edited values.
    Header.Post();
    int id = 0;
    try {
        id = service_.Save({Header.Data(), lines.Data(), sizes.Data()});
    } catch (const std::exception&) {
        // When the bill turns out to be stored, its id is returned as a success; otherwise the
        // original error is thrown again.
        if (const int stored = StoredBefore(); stored > 0) return stored;
        throw;
    }
    // Writes the service's id into the key field; a second Edit and Post are needed because the
    // header was posted above.
    Header.Edit();
    Header.FieldByName(kind_.KeyField).SetAsInteger(id);
    Header.Post();
    return id;
}

// A new bill whose save failed may be stored all the same: the service stored it and its answer was lost (a
// crash, the network). Its number tells: when the service has a bill of that number, that bill is shown, as
// saved, rather than offered for saving again (which would store it twice, or be refused for its number).
int TBillController::StoredBefore()
{
    // Only a new bill with a header row qualifies; a bill that already has an id had its own save
    // fail.
    if (CurrentId() > 0 || !Header.Active() || Header.IsEmpty()) return 0;
    const std::string number = Header.FieldByName("cCode").AsString();
    // A blank number cannot be matched against stored bills.
    if (TrimBlanks(number).empty()) return 0;
    int stored = 0;
    try {
        stored = service_.StoredId(number);
    } catch (const std::exception&) {
        return 0;   // the service cannot tell either: the failure stands
    }
    if (stored <= 0) return 0;
    // Replaces header and lines with the stored copy, so the unsaved edits are dropped.
    Load(stored);
    env_.Inform("单据 " + number + " 已经保存，现在显示的是保存的单据。");
    return stored;
}

int TBillController::SaveAndBrowse()
{
    const int id = Save();
    // Merging the change logs makes HasUnsavedChanges false, since the rows now match what the
    // service stored.
    Detail.MergeChangeLog();
    Header.MergeChangeLog();
    {
        const TBrowseAfter browse(*this);
        // Audited at save: a refused audit leaves the bill stored, unaudited and out of the recent list.
        if (kind_.Audits && env_.IsOptionOn(TShopOption::AuditOnSave)) service_.Audit(Header);
    }
    if (Ids.Active()) {
        // Skipped when the audit throws, because the exception leaves the method before this
        // point.
        Ids.AppendRecord({Value(id)});
        Ids.MergeChangeLog();
    }
    return id;
}

void TBillController::FollowSave(int id)
{
    // A zero or negative id means nothing was saved, so no follow-up runs.
    if (id <= 0) return;
    const TAfterSave& next = kind_.AfterSave;
    // Each follow-up runs only when its setting is named and reads "1"; an empty setting name
    // skips it.
    if (!next.PaymentSetting.empty() && env_.TextSetting(next.PaymentSetting) == "1") env_.TakePayment();
    if (!next.TicketSetting.empty() && env_.ShopSetting(next.TicketSetting) == "1") env_.PrintTicket();
    if (next.ForgetsMember) ForgetMember();
}

void TBillController::Cancel()
{
    // state_ already reads browsing while the datasets cancel; SetState below then sets ReadOnly
    // and notifies.
    state_ = esBrowsing;
    if (Detail.Active()) {
        if (Editing(Detail)) Detail.Cancel();
        // CancelUpdates drops the change log, so the rows go back to what was last loaded or
        // merged.
        Detail.CancelUpdates();
    }
    if (Header.Active()) {
        if (Editing(Header)) Header.Cancel();
        Header.CancelUpdates();
        if (!Header.IsEmpty()) Header.First();
    }
    SetState(esBrowsing);
    if (Loaded) Loaded();
}

void TBillController::Delete()
{
    // Read before deleting, because Load(-1) below clears the header that holds it.
    const int id = CurrentId();
    {
        const TBrowseAfter browse(*this);
        // When the service refuses, the exception skips the Ids update and the reload, and the
        // bill stays shown in browsing.
        service_.Delete(Header, id);
    }
    if (Ids.Active() && Ids.Locate("id", Value(id))) {
        Ids.Delete();
        Ids.MergeChangeLog();
    }
    Load(-1);
    SetState(esBrowsing);
}

void TBillController::Audit()
{
    const TBrowseAfter browse(*this);
    service_.Audit(Header);
}

void TBillController::Unaudit()
{
    const TBrowseAfter browse(*this);
    service_.Unaudit(Header);
}

bool TBillController::Step(int delta)
{
    if (!CheckSaved() || !Ids.Active() || Ids.IsEmpty()) return false;
    if (delta < 0) {
        // RecNo is 1-based: with three ids at record 3, a step of +1 returns false and nothing is
        // loaded.
        if (Ids.RecNo() <= 1) return false;
        Ids.Prior();
    } else {
        if (Ids.RecNo() >= Ids.RecordCount()) return false;
        Ids.Next();
    }
    Load(static_cast<int>(Ids.FieldByName("id").AsInteger()));
    SetState(esBrowsing);
    return true;
}

// ---------------------------------------------------------------- lines

void TBillController::MergeLine(const TImportLine& line, const std::function<std::string(int)>& colorName,
                                TLineFrom from)
{
    // Null when the bill has no column for this size; the line is still found or added, without a
    // quantity.
    TField* cell = Detail.FindField(SizeColumnName(line.SizeId));
    // Posts any pending row, so that FindLine can move the cursor.
    Detail.CheckBrowseMode();
    // The key is built only while importing, because only the import index uses it.
    const std::string key = importing_ ? LineKey(line.CInvCode, line.ColorId) : std::string();
    struct Merging {
        bool& flag;
        bool was;
        ~Merging() { flag = was; }
    } merging{mergingLine_, mergingLine_};
    mergingLine_ = from == TLineFrom::Import;
    try {
        if (FindLine(line, key)) {
            Detail.Edit();
            // Quantities add up: a cell holding 2 and a line of 3 give 5; a line of 0 leaves the
            // cell as it is.
            if (cell && line.Num != 0) cell->SetAsFloat((cell->IsNull() ? 0.0 : cell->AsFloat()) + line.Num);
        } else {
            Detail.Append();
            Detail.FieldByName("CInvCode").SetAsString(line.CInvCode);
            Detail.FieldByName("ColorID").SetAsInteger(line.ColorId);
            if (TField* name = Detail.FindField("ColorName"); name && colorName) name->SetAsString(colorName(line.ColorId));
            for (const TImportedValue& v : kind_.ImportedValues)
                if (TField* f = Detail.FindField(v.Field); f && line.*v.Member != v.NotGiven) f->SetAsFloat(line.*v.Member);
            if (kind_.ImportsVipCard && !line.VipCardId.empty())
                if (TField* f = Detail.FindField("VipCardId")) f->SetAsString(line.VipCardId);
            if (cell && line.Num != 0) cell->SetAsFloat(line.Num);
        }
        // -1 means the line carries no amount.
        if (line.Money != -1) {
            // The amount is read-only to the user; the sheet's amount wins over price x quantity.
            const int money = Detail.FieldByName("iMoney").Index();
            const bool readOnly = FieldReadOnly(Detail, money);
            SetFieldReadOnly(Detail, money, false);
            try {
                Detail.Fields(money).SetAsFloat(line.Money);
            } catch (...) {
                // The field's read-only flag goes back as it was on the failure path as well as
                // after success.
                SetFieldReadOnly(Detail, money, readOnly);
                throw;
            }
            SetFieldReadOnly(Detail, money, readOnly);
        }
        Detail.Post();
        // Records the posted row's RecNo, so a later line with the same code and color merges into
        // it.
        if (importing_) importIndex_[key] = Detail.RecNo();
    } catch (...) {
        // A failed merge leaves no half-written row behind.
        if (Editing(Detail)) Detail.Cancel();
        throw;
    }
}

void TBillController::ImportLine(const TImportLine& line, const std::function<std::string(int)>& colorName)
{
    RunImport([&] { MergeLine(line, colorName); });
}

void TBillController::RunImport(const std::function<void()>& run)
{
    // Kinds marked ImportsAsScan run imports inside RunScanning, so their checks see the lines as
    // scanned.
    if (kind_.ImportsAsScan) RunScanning(run);
    else run();
}

int TBillController::MergeDatFile(TDataSet& file, const TStringList& sizes, const std::function<void()>& afterCell)
{
    struct Merging {
        bool& flag;
        // Resets to false rather than to the previous value, so MergeDatFile is not meant to be
        // nested.
        ~Merging() { flag = false; }
    } merging{datMerging_};
    datMerging_ = true;
    return MergeDatRows(Detail, file, sizes, afterCell);
}

void TBillController::EnterColorLines(const std::string& code, const std::vector<TColorLine>& colors)
{
    WriteColorLines(Detail, code, colors);
}

void TBillController::EnterGoods(const std::string& barcode, const TStrings& rules, int& ruleIndex,
                                 const std::function<std::string(int)>& colorName)
{
    // Scans are ignored outside editing; each barcode adds one piece of the parsed code, color and
    // size.
    if (state_ != esEditing) return;
    RunScanning([&] {
        TImportLine piece;
        ParseScannedBarcode(barcode, rules, ruleIndex, piece.CInvCode, piece.ColorId, piece.SizeId);
        piece.Num = 1;
        MergeLine(piece, colorName, TLineFrom::Scan);
    });
}

bool TBillController::SetCell(int row, const std::string& field, const std::string& text)
{
    if (Detail.ReadOnly) return false;
    // row is 0-based while RecNo is 1-based: row 0 selects record 1. A Detail not in Browse keeps
    // its current row.
    if (row >= 0 && row < Detail.RecordCount() && Detail.State() == DataSetState::Browse) Detail.SetRecNo(row + 1);
    if (Detail.State() == DataSetState::Browse) {
        // A row past the end, or an empty table, starts a new line.
        if (Detail.IsEmpty() || row >= Detail.RecordCount()) Detail.Append();
        else Detail.Edit();
    }
    try {
        TField& f = Detail.FieldByName(field);
        const bool number = IsIntegerType(f.DataType()) || IsFloatType(f.DataType());
        double v = 0;
        // The system's own words for a cell that cannot take the text.
        if (number && !TrimBlanks(text).empty() && !ParseDouble(text, v))
            throw EDumoError("'" + std::string(TrimBlanks(text)) + "' 不是有效的数值");
        // Cleared before the write, so only a handler that runs during this write can keep a new
        // line open.
        lineKeptOpen_ = false;
        // Empty text clears a numeric or other non-string field to null, while a string field gets
        // "".
        if (text.empty() && f.DataType() != FieldType::String && f.DataType() != FieldType::WideString) f.Clear();
        else f.SetAsString(text);
        // Typed cells are posted at once for kinds that ask for it, unless the new row was kept
        // open during the write.
        if (kind_.PostsTypedCells && !(lineKeptOpen_ && Detail.State() == DataSetState::Insert)) Detail.Post();
    } catch (...) {
        // The cancel is tied to the same kind setting as the post, so other kinds keep the pending
        // row.
        if (kind_.PostsTypedCells) Detail.Cancel();
        throw;
    }
    return true;
}

bool TBillController::FindLine(const TImportLine& line, const std::string& key)
{
    // A key missing from the index means there is no such line, since BeginImport indexed every
    // row and each merge adds its own.
    if (importing_) {
        const auto at = importIndex_.find(key);
        if (at == importIndex_.end()) return false;
        if (at->second >= 1 && at->second <= Detail.RecordCount()) {
            Detail.SetRecNo(at->second);
            // The stored row number is checked against the row's key before it is trusted; when
            // they differ, the search falls back to Locate.
            if (LineKey(Detail.FieldByName("cinvcode").AsString(), Detail.FieldByName("colorid").AsInteger()) == key)
                return true;
        }
    }
    LocateOptions noCase;
    noCase.CaseInsensitive = true;
    // Code and color are matched without regard to case, as in LineKey's lowercasing.
    return Detail.Locate("cinvcode;colorid", {Value(line.CInvCode), Value(line.ColorId)}, noCase);
}

std::string TBillController::LineKey(const std::string& code, int64_t colorId)
{
    // Example: code "AB12" and color 3 give "ab12\x1f3".
    return LowerAscii(code) + '\x1f' + std::to_string(colorId);
}

void TBillController::BeginImport()
{
    importIndex_.clear();
    Detail.CheckBrowseMode();
    if (Detail.Active() && !Detail.IsEmpty()) {
        const int at = Detail.RecNo();
        // emplace keeps the first row for each key, and the loop runs in ascending order, so
        // duplicates map to their first row.
        for (Detail.First(); !Detail.Eof(); Detail.Next())
            importIndex_.emplace(LineKey(Detail.FieldByName("cinvcode").AsString(), Detail.FieldByName("colorid").AsInteger()),
                                 Detail.RecNo());
        // The cursor goes back to the row it was on before the scan.
        Detail.SetRecNo(at);
    }
    importing_ = true;
}

void TBillController::EndImport()
{
    importing_ = false;
    importIndex_.clear();
}

void TBillController::RunScanning(const std::function<void()>& run)
{
    // The previous value is restored rather than false, so nested scanning calls leave the outer
    // one still scanning.
    const bool was = scanning_;
    scanning_ = true;
    try {
        run();
    } catch (...) {
        scanning_ = was;
        // A failed scan cancels the row it left pending.
        if (Editing(Detail)) Detail.Cancel();
        throw;
    }
    scanning_ = was;
}

bool TBillController::WriteHeader(const std::string& field, const Value& value)
{
    if (state_ != esEditing || !Header.Active()) return false;
    if (Header.State() == DataSetState::Browse) {
        // An empty header has no row to edit, so nothing is written.
        if (Header.IsEmpty()) return false;
        Header.Edit();
    }
    Header.FieldByName(field).SetValue(value);
    return true;
}

// ---------------------------------------------------------------- a goods code entered into a line

documents::TNewLine TBillController::Goods(const std::string& code)
{
    const documents::TLineSources sources{
        .Service = service_,
        .Header = Header,
        .Scanning = scanning_,
        .Member = member_,
        .IsOptionOn = env_.IsOptionOn,
        .AddUnknownGoods = env_.AddUnknownGoods,
        .GoodsLine = [this](const std::string& c, int store) -> const TTillGoodsLine& { return GoodsLine(c, store); },
    };
    return documents::NewLine(kind_, code, sources);
}

const TTillGoodsLine& TBillController::GoodsLine(const std::string& code, int storeId)
{
    const TField* number = Header.Active() ? Header.FindField("cCode") : nullptr;
    const std::string bill = number ? number->AsString() : std::string();
    // The cache belongs to one bill number; a different or cleared number empties it.
    if (bill != goodsBill_) {
        goodsLines_.clear();
        goodsBill_ = bill;
    }
    // Keyed by lowercased code and store, so "ab1" and "AB1" share an entry.
    const std::pair<std::string, int> key{LowerAscii(code), storeId};
    auto at = goodsLines_.find(key);
    if (at == goodsLines_.end()) {
        const bool movingCost = service_.CostPriceMode() == 2;
        const int priceList = service_.StorePricing(storeId).PriceListId;
        at = goodsLines_.emplace(key, service_.GoodsLine(code, storeId, movingCost, priceList)).first;
    }
    // The reference points into the cache, which is emptied when the bill number changes.
    return at->second;
}

void TBillController::CheckCell(const TField& cell)
{
    const TField* code = Detail.FindField("CInvCode");
    const TField* color = Detail.FindField("ColorID");
    if (!code || !color) return;
    // The size id is read from the column name after its first two characters: "S_12" gives 12. A
    // null color or quantity counts as 0.
    const documents::TCellEntry entry{
        .Code = code->AsString(),
        .ColorId = color->IsNull() ? 0 : static_cast<int>(color->AsInteger()),
        .SizeId = std::atoi(cell.FieldName().c_str() + 2),   // "S_<size id>"
        .Quantity = cell.IsNull() ? 0 : cell.AsFloat(),
        .Scanning = scanning_,
        .Importing = mergingLine_,
    };
    const documents::TCellSources sources{
        .Service = service_,
        .Header = Header,
        .GoodsLine = [this](const std::string& c, int store) -> const TTillGoodsLine& { return GoodsLine(c, store); },
    };
    const documents::TCellVerdict verdict = documents::CheckCell(kind_, entry, sources);
    // Nothing is flagged or shown when the check did not apply.
    if (!verdict.Checked) return;
    // In Flag mode each code, color and size keeps 1 when beyond the limit and 0 otherwise, so a
    // corrected cell clears its flag.
    if (kind_.StockCheck == TStockCheck::Flag) flagged_.SetFlag(entry.Code, entry.ColorId, entry.SizeId, verdict.Beyond ? 1 : 0);
    if (!verdict.Message.empty()) env_.Inform(verdict.Message);
}

void TBillController::InstallCellChecks()
{
    if (kind_.StockCheck == TStockCheck::None) return;
    // Only size columns get the check; TDetailSuspended keeps these handlers aside and puts them
    // back across each load.
    for (int i = 0; i < Detail.FieldCount(); ++i)
        if (IsSizeField(Detail.Fields(i).FieldName())) Detail.Fields(i).OnValidate = [this](TField& cell) { CheckCell(cell); };
}

void TBillController::CardLines(const std::string& card, double discount, bool noPoints, bool allLines)
{
    const auto card1 = [&] {
        Detail.Edit();
        Detail.FieldByName("VipCardId").SetAsString(card);
        Detail.FieldByName("IsNotPile").SetAsBoolean(noPoints);
        if (IsMemberDiscount(discount)) Detail.FieldByName("iDiscount").SetAsFloat(discount);
        Detail.Post();
    };
    if (!allLines) {
        // Only the current line; an empty table is left untouched.
        if (!Detail.IsEmpty()) card1();
        return;
    }
    Detail.DisableControls();
    const TDataSet::Bookmark at = Detail.GetBookmark();
    try {
        for (Detail.First(); !Detail.Eof(); Detail.Next()) card1();
    } catch (...) {
        // The cursor and the controls are restored when a row fails as well; the bookmark is used
        // only while it is still valid.
        if (Detail.BookmarkValid(at)) Detail.GotoBookmark(at);
        Detail.EnableControls();
        throw;
    }
    if (Detail.BookmarkValid(at)) Detail.GotoBookmark(at);
    Detail.EnableControls();
}

// ---------------------------------------------------------------- a line's own checks and maths

bool TBillController::CodeEntered(const std::string& code, bool quickEntry)
{
    // Only a new row with a code applies; existing lines keep their color.
    if (Detail.State() != DataSetState::Insert || code.empty()) return false;
    auto group = colorGroups_.find(code);
    // Color ids are fetched once per code and kept until the next Load.
    if (group == colorGroups_.end()) group = colorGroups_.emplace(code, service_.GoodsColorIds(code)).first;
    const std::vector<int>& ids = group->second;
    // A single color is filled in, and the entry moves on.
    if (ids.size() == 1) {
        Detail.FieldByName("ColorID").SetAsInteger(ids.front());
        return false;
    }
    // With several colors, the new line stays open only when the option is on and the caller asked
    // for quick entry.
    if (ids.size() > 1 && env_.IsOptionOn(TShopOption::QuickEntryAfterCode) && quickEntry) {
        KeepLineOpen();
        return true;
    }
    return false;
}

void TBillController::ColorNamed(const std::string& name)
{
    const int id = service_.ColorIdByName(name);
    // The service returns 0 for a name it does not know.
    if (id == 0) throw EDumoError("无此颜色！");
    Detail.FieldByName("ColorID").SetAsInteger(id);
}

void TBillController::StartLine()
{
    for (const TRequiredField& need : kind_.LineNeeds) {
        const TField* f = HasBill() ? Header.FindField(need.Field) : nullptr;
        // A required header field must be non-null and non-zero; without a bill, every requirement
        // fails.
        if (!f || f->IsNull() || f->AsInteger() == 0) throw EDumoError(need.Message);
    }
    // After the checks pass, the kind's defaults are written into the new line.
    for (const auto& [field, value] : kind_.NewLineValues) Detail.FieldByName(field).SetValue(value);
}

void TBillController::CheckLineEdit()
{
    const std::string message = documents::RefuseLineEdit(kind_, Header);
    if (message.empty()) return;
    env_.Inform(message);
    // EAbort stops the edit after the message has been shown.
    throw EAbort();
}

void TBillController::CheckLine()
{
    const documents::TLineRefusal refusal = documents::RefuseLine(kind_, Detail);
    if (refusal.Message.empty()) return;
    // A refusal is shown as a warning or as information, as the kind's rule says, and aborts
    // either way.
    if (refusal.Warning) env_.Warn(refusal.Message);
    else env_.Inform(refusal.Message);
    throw EAbort();
}

std::optional<TStockLine> TBillController::StockRowLine() const
{
    auto& detail = const_cast<TDataSet&>(Detail);
    // No line when Detail is closed, or empty without a new row.
    if (!detail.Active() || (detail.IsEmpty() && detail.State() != DataSetState::Insert)) return std::nullopt;
    const TField* code = detail.FindField("CInvCode");
    const TField* color = detail.FindField("ColorID");
    if (!code || TrimBlanks(code->AsString()).empty()) return std::nullopt;
    TStockLine line{code->AsString(), color && !color->IsNull() ? static_cast<int>(color->AsInteger()) : 0, 0};
    // The store comes from the header only when the kind names a store field and there is a bill;
    // otherwise StoreId stays 0.
    if (const TField* store = kind_.StoreField.empty() || !HasBill()
                                  ? nullptr
                                  : const_cast<TDataSet&>(Header).FindField(kind_.StoreField);
        store && !store->IsNull())
        line.StoreId = static_cast<int>(store->AsInteger());
    return line;
}

// Reruns the line's sums on the current Detail row, with row options taken from the shop's option
// switches.
void TBillController::RecalcLine() { documents::LineMaths(kind_.Table, Detail, documents::RowOptions(kind_.Table, env_.IsOptionOn)); }

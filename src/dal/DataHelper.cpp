/*
 * Builds the size-matrix datasets that bill windows edit, either from a fixed column list per bill
 * type or from a server dictionary combined with the size table. It hooks change and validate
 * handlers onto the size columns. It also numbers bills through the server's counter and reads the
 * server date. It decides from the header row whether a bill may be edited or un-audited, and
 * checks bill dates against the global ClosedMonth and the user's server date. Column lists go
 * through CreateFromAttribs, which discards the dataset's earlier field definitions.
 */
#include "dal/DataHelper.h"

#include <cctype>

#include "dal/DalGlobals.h"
#include "dal/DalOption.h"
#include "dal/DalStock.h"
#include "dal/DalTblList.h"
#include "dal/DalWeb.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "dal/FuncDb.h"
#include "gateway/NetRequest.h"
#include "core/TextUtil.h"
#include "gateway/UserInfo.h"
#include "core/ShopOptions.h"
#include "core/SizeColumn.h"

namespace {

// The parameters take visible and colored before hasButton, unlike the struct's member order. The
// braces put each value into its own member, and Required is always false.
TFieldAttrib Attrib(const char* name, const char* caption, int width, bool visible, bool colored, FieldType type,
                    int size = 0, bool hasButton = false)
{
    return {name, caption, width, visible, hasButton, colored, type, size, false};
}

// Only the name, type, size and Required flag of each attribute reach the dataset. Captions and
// widths stay in the array for the grid.
void CreateFromAttribs(TDataSet& dataSet, const TFieldArr& attribs)
{
    dataSet.Close();
    dataSet.FieldDefs().clear();
    for (const auto& a : attribs) dataSet.AddFieldDef(a.FieldName, a.DataType, a.Size, a.Required);
    dataSet.CreateDataSet();
}

// Items of a comma list: empty ones between commas count, a trailing empty one does not.
std::vector<std::string> SizePosItems(const std::string& sizePos)
{
    // "1,,3" gives "1", "", "3". "1,3," gives "1", "3". ",1" gives "", "1".
    std::vector<std::string> items;
    std::string cur;
    for (char c : sizePos) {
        if (c == ',') {
            items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) items.push_back(cur);
    return items;
}

bool IsIdentifier(const std::string& name)
{
    // An empty name or one starting with a digit is rejected. "bill_2" passes, while "2bill" and
    // "dbo.sale" fail.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

// ---- size-matrix datasets

void TDataHelper::BuildBillDataSet(TDataSet& dataSet, TFieldArr& attribs, int billType)
{
    using FT = FieldType;
    // The tail is chosen before attribs is cleared, so an unknown bill type raises while the
    // caller's array and dataset are still untouched.
    TFieldArr tail;
    switch (billType) {
    case 0: case 1: case 2: case 5: case 6: case 7:
        tail = {Attrib("iPrice", "单价", 60, true, false, FT::Float), Attrib("iMoney", "金额", 60, true, true, FT::Float),
                Attrib("ColorName", "颜色", 60, false, true, FT::String, 20)};
        break;
    case 4:
        tail = {Attrib("iPrice", "价格", 60, true, false, FT::Float),
                Attrib("iBMoney", "应退金额", 60, true, false, FT::Float),
                Attrib("iDiscount", "折扣", 30, true, false, FT::Float),
                Attrib("iMoney", "实退金额", 60, true, false, FT::Float),
                Attrib("iCPrice", "移动价", 60, false, false, FT::Float),
                Attrib("iCMoney", "成本金额", 60, false, false, FT::Float),
                Attrib("VIPCardID", "会员卡号", 80, true, true, FT::String, 50),
                Attrib("colorname", "颜色", 80, false, true, FT::String, 50)};
        break;
    case 14:
        tail = {Attrib("iPrice", "平均退货价", 60, true, false, FT::Currency),
                Attrib("iBMoney", "应退金额", 60, true, true, FT::Float),
                Attrib("iMoney", "实退金额", 60, true, true, FT::Float)};
        break;
    default:
        throw EDumoError(kNoBillTypeMessage);
    }
    attribs.clear();
    attribs.push_back(Attrib("cInvCode", "款号", 80, true, false, FT::String, 20, true));
    attribs.push_back(Attrib("cInvName", "名称", 60, true, true, FT::String, 60));
    attribs.push_back(Attrib("ColorID", "颜色", 50, true, false, FT::Integer));
    // Without a cached size list the layout has no size columns. With three sizes and type 0 the
    // order is cInvCode, cInvName, ColorID, the three sizes, iNum, iPrice, iMoney and ColorName,
    // which makes ten columns.
    if (DalSize) {
        const TStringList& sizes = DalSize->IdNameList;
        for (int i = 0; i < sizes.Count(); ++i) {
            std::string col = SizeColumnName(sizes.Names(i));
            // The "尺码|" prefix puts each size, and the iNum total after them, under one shared
            // two-level title.
            std::string caption = "尺码|" + sizes.ValueFromIndex(i);
            attribs.push_back({col, caption, 30, true, false, false, FT::Float, 0, false});
        }
    }
    attribs.push_back(Attrib("iNum", "尺码|合计", 40, true, true, FT::Float));
    attribs.insert(attribs.end(), tail.begin(), tail.end());
    CreateFromAttribs(dataSet, attribs);
}

void TDataHelper::BuildDictDataSet(const std::string& dictName, TDataSet& dataSet, bool singleBlock)
{
    std::string sizePos;
    // These three reads (sizepos, the size table and the field attributes) only feed
    // BuildDictFields, which does all of the building.
    TDalTblList::GetSizePos(dictName, sizePos);
    TDataPacket sizes, dict;
    TDalSize::GetAll(sizes);
    dataSet.FieldDefs().clear();
    TDalTblList::GetFieldAttributes(dictName, dict);
    BuildDictFields(dataSet, dict, sizes, sizePos, singleBlock);
}

void TDataHelper::BuildDictFields(TDataSet& dataSet, const TDataPacket& dictPacket, const TDataPacket& sizesPacket,
                                  const std::string& sizePos, bool singleBlock)
{
    TDataSet dict, sizes;
    dict.SetData(dictPacket);
    sizes.SetData(sizesPacket);
    // Each item is compared as text with the 1-based row number of a dictionary field. Sizepos
    // "2,5" puts a block of size columns right after the second field and another right after the
    // fifth.
    std::vector<std::string> positions = SizePosItems(sizePos);
    std::vector<std::string> sizeIds;
    // The size ids are collected once, in table order. An inactive size packet makes every block
    // empty.
    if (sizes.Active()) {
        TField& id = sizes.FieldByName("sizeid");
        for (sizes.First(); !sizes.Eof(); sizes.Next()) sizeIds.push_back(id.AsString());
    }

    dataSet.Close();
    dataSet.FieldDefs().clear();
    if (dict.Active()) {
        TField& name = dict.FieldByName("faFieldName");
        TField& type = dict.FieldByName("faType");
        TField& size = dict.FieldByName("faSize");
        TField& required = dict.FieldByName("faRequired");
        // p counts every dictionary row, including rows that are not followed by a block.
        int p = 0;
        for (dict.First(); !dict.Eof(); dict.Next()) {
            ++p;
            dataSet.AddFieldDef(name.AsString(), FieldTypeFromName(type.AsString()),
                                static_cast<int>(size.AsInteger()), required.AsBoolean());
            std::string pos = std::to_string(p);
            bool block = false;
            // Matching ignores case. A position listed twice still adds only one block.
            for (const auto& item : positions)
                if (EqualsNoCase(item, pos)) block = true;
            if (!block) continue;
            for (const auto& id : sizeIds)
                dataSet.AddFieldDef(singleBlock ? SizeColumnName(id) : SizeColumnName(pos, id), FieldType::Float);
        }
    }
    // The loop above only declares definitions. CreateDataSet makes the fields that the loop below
    // labels.
    dataSet.CreateDataSet();

    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField& f = dataSet.Fields(i);
        const std::string& fn = f.FieldName();
        if (IsSizeField(fn)) {
            // The size id is recovered from the column name by dropping its first two characters
            // (single block) or its first four. In the second form, a name of four or fewer
            // characters gives an empty id.
            std::string id = singleBlock ? fn.substr(2) : (fn.size() > 4 ? fn.substr(4) : std::string());
            f.DisplayWidth = 4;
            // The exact lookup runs first. The scan below handles ids that differ only in case.
            Value label = sizes.Active() ? sizes.Lookup("sizeid", {Value(id)}, "name") : Value();
            // Ids compare as text without regard to case, as the lookup of the size table does.
            if (label.IsNull() && sizes.Active())
                for (sizes.First(); !sizes.Eof(); sizes.Next())
                    if (EqualsNoCase(sizes.FieldByName("sizeid").AsString(), id)) {
                        label = sizes.FieldByName("name").AsValue();
                        break;
                    }
            // When no size matches, the column keeps its field name as its label.
            f.DisplayLabel = label.IsNull() ? fn : label.AsString();
            continue;
        }
        // Every other field takes its label, width and visibility from the first dictionary row
        // whose faFieldName matches without regard to case. Unmatched fields keep their defaults.
        if (!dict.Active()) continue;
        for (dict.First(); !dict.Eof(); dict.Next()) {
            if (!EqualsNoCase(dict.FieldByName("faFieldName").AsString(), fn)) continue;
            f.DisplayLabel = dict.FieldByName("faDispName").AsString();
            f.DisplayWidth = static_cast<int>(dict.FieldByName("faWidth").AsInteger());
            f.Visible = dict.FieldByName("faVisible").AsBoolean();
            break;
        }
    }
}

double TDataHelper::SumSizeFields(TDataSet& dataSet)
{
    // Only the current row is read. Size cells 2, null and 3 sum to 5.
    double sum = 0;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField& f = dataSet.Fields(i);
        if (IsSizeField(f.FieldName()) && !f.IsNull()) sum += f.AsFloat();
    }
    return sum;
}

void TDataHelper::SetSizeFieldsOnChange(TDataSet& dataSet, const std::vector<std::string>& extraFields,
                                        const std::function<void(TField&)>& handler)
{
    for (const auto& name : extraFields) dataSet.FieldByName(name);   // a missing name raises before any change
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (IsSizeField(dataSet.Fields(i).FieldName())) dataSet.Fields(i).OnChange = handler;
    for (const auto& name : extraFields) dataSet.FieldByName(name).OnChange = handler;
}

void TDataHelper::SetSizeFieldsOnValidate(TDataSet& dataSet, const std::function<void(TField&)>& handler)
{
    // Only fields that exist are visited, so this method needs no existence check for names.
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (IsSizeField(dataSet.Fields(i).FieldName())) dataSet.Fields(i).OnValidate = handler;
}

void TDataHelper::SetFieldsOnValidate(TDataSet& dataSet, const std::vector<std::string>& fieldNames,
                                      const std::function<void(TField&)>& handler)
{
    for (const auto& name : fieldNames) dataSet.FieldByName(name);   // a missing name raises before any change
    for (const auto& name : fieldNames) dataSet.FieldByName(name).OnValidate = handler;
}

void TDataHelper::AttachBillDateCheck(TDataSet& dataSet, const std::function<void(const std::string&)>& inform)
{
    // A null date is let through. A refused date has already been reported through inform, and
    // EAbort then keeps the typed value from being stored.
    SetFieldsOnValidate(dataSet, {"dDate"}, [inform](TField& f) {
        if (!f.IsNull() && !ValidateBillDate(f.AsDateTime(), inform)) throw EAbort();
    });
}

void TDataHelper::LoadSizeList(int, TStringList& list) { TDalSize::LoadItems(list); }

// ---- bill numbers, server date, recent bills

std::string TDataHelper::FormatBillNo(const std::string& prefix, const std::string& datePart, const std::string& counter)
{
    // Counters shorter than four characters are padded on the left with zeros; longer ones are
    // kept whole. For example, FormatBillNo("XS", d, "7") gives "XS" + d + "0007", and a counter
    // of "12345" stays as it is.
    std::string padded = counter.size() < 4 ? std::string(4 - counter.size(), '0') + counter : counter;
    return prefix + datePart + padded;
}

void TDataHelper::GetBillNo(const std::string& prefix, const std::string& datePart, std::string& billNo)
{
    TDataSet reply;
    reply.SetData(DalSelectData("DALURL_NextKey_GetBillNo", {{"profix", prefix}, {"month", datePart}}));
    // An inactive reply is reported as the missing inknextkey field. Otherwise the counter is read
    // from the first row.
    if (!reply.Active()) throw EDatabaseError("Field 'inknextkey' not found");
    reply.First();
    billNo = FormatBillNo(prefix, datePart, reply.FieldByName("inknextkey").AsString());
}

std::string TDataHelper::NewBillNo(const std::string& prefix)
{
    std::string billNo;
    // The date part comes from this computer's clock, not from the server date.
    GetBillNo(prefix, FormatDateTime("yymmdd-", Today()), billNo);
    return billNo;
}

TDateTime TDataHelper::GetServerDate()
{
    TDataSet reply;
    reply.SetData(DalSelectScript("system-get-serverdate"));
    // An inactive or empty reply raises. Otherwise the date is the first field of the first row.
    if (!reply.Active() || reply.IsEmpty()) throw EDumoError(kNetReplyError);
    reply.First();
    return reply.Fields(0).AsDateTime();
}

void TDataHelper::GetRecentBillIds(const std::string& tableName, const std::string& idField, TDataPacket& data)
{
    // Both names are spliced into the SQL text, so any name that fails the identifier test raises
    // before a request is made.
    if (!IsIdentifier(tableName) || !IsIdentifier(idField))
        throw EDumoError("'" + tableName + "." + idField + "' is not a table key");
    // Table "sale" with key "id" gives "select top 20 id as id from sale order by id desc".
    data = DalSelectSql("select top 20 " + idField + " as id from " + tableName + " order by " + idField + " desc");
}

// ---- bill states

TBillState TDataHelper::ReadBillState(TDataSet& bill)
{
    TBillState s;
    s.HasRow = bill.Active() && !bill.IsEmpty();
    // Without an active, non-empty bill, the state carries HasRow false and leaves every other
    // member at its default.
    if (!s.HasRow) return s;
    s.Auditing = static_cast<int>(bill.FieldByName("iAuditing").AsInteger());
    // iFlag is optional. When the field is absent, Flag keeps its default.
    if (TField* flag = bill.FindField("iFlag")) s.Flag = static_cast<int>(flag->AsInteger());
    s.Date = bill.FieldByName("dDate").AsDateTime();
    return s;
}

bool TDataHelper::CanEditBill(TDataSet& bill)
{
    TBillState s = ReadBillState(bill);
    // The third argument is true only for an existing row whose iFlag is nonzero while the
    // ProcessedBillsEditable option is on. The state and ClosedMonth decide the rest.
    return ::CanEditBill(s, ClosedMonth, s.HasRow && s.Flag != 0 && IsOptionOn(TShopOption::ProcessedBillsEditable));
}

bool TDataHelper::CanUncheckBill(TDataSet& bill) { return CanUnauditBill(ReadBillState(bill), ClosedMonth); }

bool TDataHelper::ValidateBillDate(TDateTime date, const std::function<void(const std::string&)>& inform)
{
    // An empty refusal text means the date is accepted. When inform is empty, a refusal is only
    // returned as false.
    std::string refusal = BillDateRefusal(date, ClosedMonth, CurrentUser.ServerDate);
    if (refusal.empty()) return true;
    if (inform) inform(refusal);
    return false;
}

// ---- options, costs, small lookups

bool TDataHelper::IsOptionOn(TShopOption option)
{
    // When no option object is loaded, every option reads as off.
    return DalOption && DalOption->IsOn(static_cast<int>(option));
}

void TDataHelper::RecalcCostAfterDelete(const std::string& detailTable, int billId)
{
    // A request is made only when system info is loaded and its CostPriceMode is 2. The command
    // receives the bill id and the detail table's code from TDalStock::GetBillType.
    if (!DalSysInfo || DalSysInfo->CostPriceMode != 2) return;
    DalExecute(kExecuteSPRoute, {{"cmdname", "ad;1"},
                                 {"@id", std::to_string(billId)},
                                 {"@type", std::to_string(GetDetailTableCode(detailTable))}});
}

int TDataHelper::GetDetailTableCode(const std::string& tableName) { return TDalStock::GetBillType(tableName); }

double TDataHelper::GetReceiptMoney(int customerId, int sid)
{
    TDataSet reply;
    // The ids travel as the parameters @p1 and @p2, not inside the text. Only the first matching
    // row's amount is returned, and when no row matches the result is 0.
    reply.SetData(DalSelectSql(" select iMoney from recieve where (customerid=@p1) and (sid=@p2)",
                               {{"@p1", std::to_string(customerId)}, {"@p2", std::to_string(sid)}}));
    if (!reply.Active() || reply.IsEmpty()) return 0;
    reply.First();
    return reply.Fields(0).AsFloat();
}

void TDataHelper::GetColorGroup(const std::string& invCode, TDataPacket& data)
{
    data = DalSelectData(kSelectFromSPRoute,
                         {{"cmdname", "usp_Core_SqlExec;1"},
                          {"@strsql", "select t1.colorid,t2.name from (colorgroup t1 inner join color t2 on "
                                      "t1.colorid=t2.colorid) inner join inventory t3 on "
                                      "t1.inventoryid=t3.inventoryid where t3.cinvcode=@p1"},
                          {"@p1", invCode}});
    // Only a null packet raises. An empty packet is handed back to the caller as it is.
    if (data.IsNull()) throw EDumoError(kNoColorGroupMessage);
}

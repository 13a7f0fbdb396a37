/*
 * Builds the database schema from a compact line-per-table text and from the document families,
 * each of which expands into a header, a lines table and a size-lines table. Tables() parses
 * everything once into TableDef records, and every other function looks tables and columns up in
 * that list without regard to letter case. CreateTableSql turns a TableDef into CREATE TABLE and
 * CREATE INDEX statements for PostgreSQL or the other backend, and SyncKeySequence realigns a
 * PostgreSQL identity sequence with the rows a table already holds. The CheckPosted functions
 * compare incoming values with a column's kind, size and sign, and refuse bad ones with an
 * svc::Refusal before anything is written.
 */
#include "server/schema/Schema.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <strings.h>

#include "core/Codec.h"
#include "core/DataSet.h"
#include "core/TextUtil.h"
#include "server/http/Service.h"

namespace schema {

namespace {

// One table per line: "name[!]: column kind[ u], ...; pk(a,b); ix(a,b)". "!" marks a protected table.
// Kinds: id, int, big, sN (text of N characters), memo, money, float, bit, dt, blob; "money+" and "float+"
// take nothing below zero.
const char* const kTables = R"(
operator!: OperatorID id, cUserName s50 u, cPassword s255, bSuper bit, cRight s180, cType s20, cClass s50, cWhCode s20
apitoken!: TokenHash s64, OperatorID int, ExpiresAt big, CreatedAt big; pk(TokenHash); ix(OperatorID)
dumo_credential!: TableName s64, RowId int, ColumnName s64, Secret s255; pk(TableName,RowId,ColumnName)
dumo_account!: AccountId id, AccountName s50 u, WebHost s255, Mobile s30, Email s100, CreatedAt dt, IsOwn bit
dumo_signup!: SessionId s64, Captcha s10, CaptchaExpires big, Email s100, EmailCode s64, EmailExpires big, EmailTries int, Verified s10, CreatedAt big; pk(SessionId)
dumo_signup_event!: EventId id, Kind s10, KeyText s100, At big; ix(Kind,KeyText,At)
SimpleValue: KeyName s50, KeyValue s255; pk(KeyName)
SysInfo: SysInfoId id, InfoValue int, InfoName s50
toption: OptionID int, cName s100, bValue bit, IsClosed int; pk(OptionID)
myset: userid int, gpcode s20, itemcode s50, itemvalue s255, optime dt, opname s50, cmemo s255; pk(gpcode,itemcode)
NextKey: profix s10, month s10, inknextkey int; pk(profix,month)
purview: PurviewID int, cPurviewName s50, cGroupName s40; pk(PurviewID)
refdict: Id id, ClassId s50, RefCode s20, RefCaption s100; ix(ClassId)
dict: cName s50, cNameCh s50; pk(cName)
dicts: cName s50, cFieldName s50, cFieldNameCh s50, bVisable bit; pk(cName,cFieldName)
tblList: tbllistid id, ListName s50 u, ListDispName s100, SizePos s50
tblfa: tbllistid int, itemno int, faListName s50, faFieldName s50, faDispName s100, faVisible bit, faWidth int, faBtn bit, faColor bit, faType s20, faSize int, faRequired bit, faOrderBy int; pk(tbllistid,itemno)
report: ReportId id, ReportCId int, Name s100, ReportClass s50, template blob, IsTicket bit, IsDefaultTicket bit, IFlag int
InventoryC: InventoryCId id, CInvCCode s20, CInvCName s50; ix(CInvCCode)
brand: BrandId id, CBraName s50, IsClosed bit
season: seasonid id, cName s50
unit: unitid id, cUnName s20
color: ColorId id, Name s50, BarCode s20, IsClosed bit
SizeTable: SizeId id, ItemNo int, Name s50, Barcode s50
BarcodeSize: barcodesizeid id, SizeID int, SizeBarcode s20
Barcode: barcodeid id, cRuleName s50, IBarcodeLen int, iInvBegin int, iInvLen int, isColor bit, iColorBegin int, iColorLen int, isSize bit, iSizeBegin int, iSizeLen int
inventory: InventoryID id, cInvCode s50 u, cInvName s100, cInvBarcode s50, InventoryCId int, BrandId int, cSeason s50, iInvIPrice money, iInvOPrice money, iInvCPrice money, iPrice1 money, iPrice2 money, iPrice3 money, iPrice4 money, DefaultDiscount float, CInvPosition s50, PubDate dt, cInvUnit s20, cInvStd s50, MemoText s255, bClosed bit; ix(cInvBarcode)
colorgroup: inventoryid int, colorid int; pk(inventoryid,colorid)
IBarcode: ibarcodeid id, CBarcode s50 u, CInvCode s50, ColorId int, SizeId int; ix(CInvCode)
winbg: name s50, bmpimage blob; pk(name)
ImportSizeSet: SizeName s50, SizeId int; pk(SizeName)
ImportOption: Id id, ItemName s100, InvcodeType int, PosInvcode int, PosInvcodeStar int, PosInvcodeEnd int, NameType int, PosName int, PosNameStar int, PosNameEnd int, ColorType int, PosColor int, ColorValue int, PosColorStar int, PosColorEnd int, SizeType int, PosSize int, PosSizeStar int, PosSizeEnd int, SizeValue int, PosNumStar int, PosNumEnd int, PriceType int, PosOPrice int, PosCPrice int, PosSPrice int, PosMoney int, PosVipCardId int, DiscountType int, PosDiscount int, DiscountValue float, IsInsertInvcode bit, IsInsertColor bit, IBarcodeType int, PosIBarcode int
importdict: ClassId s50, RefCode s50, RefCaption s100; pk(ClassId,RefCode)
store: StoreId id, StoreCode s20, cStoName s50, cStoAddress s100, cStoPhone s50, cStoMemo s255, PriceType int, pricelistid int, IsClosed bit, bStoDefaultFlag bit, cStoValueStyle s20, IsAllowLogin bit, Pwd s50, LicString s180
Area: AreaId id, cArCode s20, CArName s50; ix(cArCode)
customer: CustomerId id, cCusCode s20, cCusShortName s50, cCusName s100, cCusPerson s50, cCusPhone s50, cCusBP s50, cCusFax s50, cCusEmail s100, cCusAddress s100, CCusPostCode s20, iPricePolicy int, iCusDiscount float, AreaID int, ICanBackRate float, ICusFMoney money, ITaxRate float, IsClosed bit, CCusMemo memo, IsAllowLogin bit, Password s50, Password2 s50, StockDate dt; ix(cCusCode)
customerplan: CustomerId int, PlanYear int, PlanMonth int, PlanNum float, PlanMoney money, MemoText s255; pk(CustomerId,PlanYear,PlanMonth)
vendor: VendorID id, cVenCode s20, cVenName s100, cVenShortName s50, cVenPerson s50, cVenPhone s50, cVenFax s50, cVenEmail s100, cVenPostCode s20, cVenAddress s100, cVenHomepage s100, cVenBank s100, cVenAccount s50, cVenTaxCode s50, cVenBP s50, AreaID int, IsClosed bit; ix(cVenCode)
employ: EmployId id, EmployNo s20, Name s50, StoreId int, StoreCode s255, Sex s10, Culture s20, Birthday dt, Mobile s30, IdCard s30, Address s100, PostCode s20, Nplace s50, Telephone s30, CMemo s255, isOperate int, IsAllowLogin bit, Password s50, cLic s180; ix(StoreId)
bank: bankId id, cBankName s50, cBankUserName s50, cBankCode s50
OnHand: StoreId int, CInvCode s50, ColorId int, SizeId int, INum float; pk(StoreId,CInvCode,ColorId,SizeId); ix(CInvCode)
Stock: cMonth s7, StoreId int, CInvCode s50, ColorId int, SizeId int, INum float, cMemo s100; pk(cMonth,CInvCode,StoreId,ColorId,SizeId)
allotd: billtype int, billid int, cinvcode s50, colorid int, storeid int, sizeid int, inum float; pk(billtype,billid,cinvcode,colorid,storeid,sizeid)
pricelist: pricelistid id, ccode s30, title s100, cusername s50, ddate dt, cmemo s255
pricelistd: pricelistid int, itemno int, cinvcode s50, idiscount float+, iprice money+, content s255; ix(pricelistid)
recieve: RecieveID id, RecieveType s10, cCode s30, dDate dt, cUserName s50, CustomerID int, SID int, SBID int, CSummary s100, cBankName s50, ICashMoney money, IBankMoney money, CheckNo s50, TicketNum s50, ITicketMoney money, CardId s50, ICardMoney money, VipCardId s50, IPile float, IPileMoney money, IMoney money, IRealMoney money, IRemnantMoney money, iFlag int, IAuditing int, CMemo memo, vipmainid int, paytypeid int, ireferid int; ix(dDate); ix(SID); ix(cCode)
pay: PayID id, cCode s30, dDate dt, VendorID int, iMoney money, cBankName s50, CheckNo s50, cUserName s50, CMemo s255, iFlag int; ix(cCode)
Cash: CashID id, cCode s30, dDate dt, cSummary s100, cOpType s10, iMoney money, cBankName s50, CheckNo s50, cUserName s50, CMemo s255; ix(cCode)
CusAccount: cusaccountid id, EndDate dt, begindate dt, cmonth s7, isclosed bit, cmemo s255
cusaccountd: cusaccountid int, itemno int, CustomerId int, CCusCode s20, CCusName s50, IEMoney money; pk(cusaccountid,itemno)
viptype: viptypeid id, typename s50, pile int, pile2 int, idiscount float, memotext s255
vip: vipid id, vipcardid s50 u, vipname s50, py s50, NickName s50, Mobile s30, VipTelphone s30, VIPAdress s100, Sex s10, dBirthDay dt, dBeginDate dt, iDiscount float, IsClose bit, viptypeid int, cCardType s20, GroupType s20, StoreId int, CustomerId int, cardno s50, imoney money, IBPile int, QQ s20, opname s50, opdate s30, vippwd s255, BirthMonthDay s5; ix(Mobile); ix(BirthMonthDay)
vippile: vippileid id, vipmainid int, cardid s50, sourcetype int, sourceid int, imoney money, pile float, summary s255, opdate dt, optime dt, opname s50; ix(vipmainid)
vipmoney: vipmoneyid id, vipmainid int, cardid s50, imoney money, sourcetype int, sourceid int, opname s50, optime dt; ix(vipmainid)
vipimprest: vipimprestid id, vipmainid int, cardid s50, realmoney money, rebatemoney money, imoney money, memotext s255, opdate dt, opname s50, storeid int; ix(vipmainid)
viprenewal: id id, VipMainId int, oldcardid s50, newcardid s50, imoney money, memotext s255, opdate dt, opname s50
)";

// Document families: header, lines, size lines. Columns present on only some headers or lines list them.
struct Bill { const char* header; const char* key; };
// The key names the header's own identity column, and the same name is the link column on the
// lines and size lines; each entry becomes three tables named bill, bill+"d" and bill+"ds", so the
// 13 entries add 39 tables.
const Bill kBills[] = {
    {"sell", "SellId"},         {"sellback", "SellBackID"},   {"purchase", "PurchaseID"},
    {"purback", "PurBackID"},   {"adjust", "AdjustId"},       {"checkinv", "CheckInvId"},
    {"checkstore", "CheckStoreID"}, {"purorder", "PurOrderID"}, {"sellorder", "SellOrderID"},
    {"ckcinit", "CKCInitId"},   {"cussell", "CusSellid"},     {"cuspurback", "CusPurBackId"},
    {"cuspurorder", "CusPurOrderId"},
};
// The kind uses the spelling of kTables, because it is read by ParseColumn; "*" in bills means
// every family.
struct Optional { const char* column; const char* kind; const char* bills; };   // bills: blank-separated
// Every header starts with its key column; these columns follow in this order, skipping any whose
// bills list leaves the family out. For example, "adjust" gets StoreIDout and StoreIDin but not
// StoreID.
const Optional kHeaderColumns[] = {
    {"cCode", "s30", "*"}, {"dDate", "dt", "*"},
    {"DPrintTime", "dt", "sell sellback purchase purback adjust checkinv"},
    {"cUserName", "s50", "*"}, {"CMemo", "s255", "*"}, {"iFlag", "int", "*"}, {"iAuditing", "int", "*"},
    {"iNum", "float", "*"}, {"iMoney", "money", "*"},
    {"StoreID", "int", "sell sellback purchase purback checkinv checkstore sellorder"},
    {"StoreIDout", "int", "adjust"}, {"StoreIDin", "int", "adjust"},
    {"VendorID", "int", "purchase purback purorder"},
    {"CustomerID", "int", "sell sellback sellorder ckcinit cussell cuspurback cuspurorder"},
    {"BillTypeId", "int", "sell sellback purchase purback purorder"},
    {"SellSeasonId", "int", "sell sellback"},
    {"OrderCode", "s30", "sell sellback purback"}, {"OrderCCode", "s30", "purchase"},
    {"iPay", "int", "sell sellback purchase purback"}, {"iCash", "int", "sellback purback"},
    {"iCashMoney", "money", "sell purchase purback"},
    {"iTotalMoney", "money", "sell sellback purchase purback"},
    {"ITotalDiscount", "float", "sell"}, {"EmployName", "s50", "sell sellback"}, {"vipcardid", "s50", "sell"},
    {"IQK", "money", "sell sellback"}, {"IYF", "money", "sell sellback"},
    {"IRecieveMoney", "money", "sell sellback"}, {"IEndMoney", "money", "sell sellback"},
    {"IBeginCanBack", "money", "sellback"}, {"IEndCanBack", "money", "sellback"},
    {"cMonth", "s7", "checkstore"},
};
// Every lines table starts with the key and itemno; these columns follow, filtered by family in
// the same way as the header columns.
const Optional kLineColumns[] = {
    // Client SQL selects cinvname unqualified next to inventory on the customers' sales lines, so those lines
    // keep no copy of the names; loading a bill joins them from the goods and colours.
    {"cInvCode", "s50", "*"},
    {"cInvName", "s100", "sell sellback purchase purback adjust checkinv checkstore purorder sellorder ckcinit cuspurback cuspurorder"},
    {"ColorID", "int", "*"},
    {"ColorName", "s50", "sell sellback purchase purback adjust checkinv checkstore purorder sellorder ckcinit cuspurback cuspurorder"},
    {"iNum", "float", "*"}, {"iPrice", "money", "*"}, {"iMoney", "money", "*"},
    {"iDiscount", "float", "sell sellback sellorder cussell"},
    {"iSPrice", "money", "sell sellback cussell"},
    {"iCPrice", "money", "sell sellback sellorder cussell"},
    {"iBMoney", "money", "sell sellback sellorder cussell"},
    {"iCMoney", "money", "sell sellback sellorder cussell"},
    {"VipCardId", "s50", "sell sellback sellorder cussell"},
    {"IsNotPile", "bit", "sell sellback"},
    {"MemoText", "s255", "sell purorder sellorder"},
    {"CInvPosition", "s50", "adjust"},
};

// Matches whole blank-separated words with exact case, so "sell" matches "sell sellback" but not
// "sellorder" alone.
bool AppliesTo(const char* bills, const std::string& bill) {
    if (std::string(bills) == "*") return true;
    std::istringstream in(bills);
    std::string b;
    while (in >> b)
        if (b == bill) return true;
    return false;
}

// Only blanks and tabs are stripped. An all-blank text gives an empty string, because
// find_first_not_of returns npos.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Each piece is trimmed. getline yields no trailing empty piece, so "a, b," gives {a, b}.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) out.push_back(Trim(cur));
    return out;
}

// Reads "name kind [u]" by whitespace. For example, "cUserName s50 u" gives a unique Text column
// of 50 characters, and "iprice money+" gives a Money column that is marked nonNegative after the
// "+" is dropped.
ColumnDef ParseColumn(const std::string& shape) {
    std::istringstream in(shape);
    std::string name, kind, flag;
    in >> name >> kind >> flag;
    ColumnDef c;
    c.name = name;
    c.unique = flag == "u";
    if (kind == "money+" || kind == "float+") {
        kind.pop_back();
        c.nonNegative = true;
    }
    // An unknown kind throws logic_error, which surfaces on the first call to Tables(), since
    // Build parses all text then.
    if (kind == "id") c.kind = Kind::Id;
    else if (kind == "int") c.kind = Kind::Int;
    else if (kind == "big") c.kind = Kind::BigInt;
    else if (kind == "memo") c.kind = Kind::Memo;
    else if (kind == "money") c.kind = Kind::Money;
    else if (kind == "float") c.kind = Kind::Float;
    else if (kind == "bit") c.kind = Kind::Bit;
    else if (kind == "dt") c.kind = Kind::DateTime;
    else if (kind == "blob") c.kind = Kind::Blob;
    else if (!kind.empty() && kind[0] == 's') { c.kind = Kind::Text; c.size = std::stoi(kind.substr(1)); }
    else throw std::logic_error("schema: bad kind " + kind + " of " + name);
    // The size stays at its default for all kinds but sN; only Text columns use it.
    return c;
}

// Takes whatever lies between the first "(" and the last ")" and splits it on commas.
std::vector<std::string> ParseList(const std::string& part) {   // "pk(a,b)" -> {a, b}
    auto b = part.find('('), e = part.rfind(')');
    return Split(part.substr(b + 1, e - b - 1), ',');
}

// The text before the colon is the name, and a trailing "!" is removed and recorded as
// isProtected. The rest is split on ";" into pk(...), any number of ix(...), and comma-separated
// columns.
TableDef ParseTable(const std::string& line) {
    TableDef t;
    auto colon = line.find(':');
    t.name = Trim(line.substr(0, colon));
    if (!t.name.empty() && t.name.back() == '!') { t.isProtected = true; t.name.pop_back(); }
    for (const auto& part : Split(line.substr(colon + 1), ';')) {
        // rfind with position 0 tests only for a prefix, so a column part never starts with "pk("
        // or "ix(".
        if (part.rfind("pk(", 0) == 0) t.primaryKey = ParseList(part);
        else if (part.rfind("ix(", 0) == 0) t.indexes.push_back(ParseList(part));
        else
            for (const auto& col : Split(part, ',')) t.columns.push_back(ParseColumn(col));
    }
    // With no pk(...), the first Id column becomes the key. For example, "brand: BrandId id, ..."
    // gets the primary key {BrandId}. A table with neither keeps an empty key, and CreateTableSql
    // then emits no PRIMARY KEY.
    if (t.primaryKey.empty())
        if (const ColumnDef* id = t.IdColumn()) t.primaryKey = {id->name};
    return t;
}

// The text tables come first, in text order, followed by each family's header, lines and size
// lines in kBills order.
std::vector<TableDef> Build() {
    std::vector<TableDef> tables;
    std::istringstream in(kTables);
    std::string line;
    while (std::getline(in, line))
        if (!Trim(line).empty()) tables.push_back(ParseTable(line));
    for (const Bill& b : kBills) {
        const std::string bill = b.header;
        // The TableDef fields are given as name, columns, primary key and indexes; every header is
        // indexed on dDate and on cCode.
        TableDef h{bill, {{b.key, Kind::Id}}, {b.key}, {{"dDate"}, {"cCode"}}};
        for (const auto& o : kHeaderColumns)
            if (AppliesTo(o.bills, bill)) { ColumnDef c = ParseColumn(std::string(o.column) + " " + o.kind); h.columns.push_back(c); }
        // On the lines the key is a plain Int, not an Id, so it is filled from the header and
        // never generated; the lines are keyed by (key, itemno).
        TableDef d{bill + "d", {{b.key, Kind::Int}, {"itemno", Kind::Int}}, {b.key, "itemno"}, {{"cInvCode"}}};
        for (const auto& o : kLineColumns)
            if (AppliesTo(o.bills, bill)) d.columns.push_back(ParseColumn(std::string(o.column) + " " + o.kind));
        // Size lines have only four fixed columns and no extra index; their key (key, itemno,
        // sizeid) gives one row per size of a line.
        TableDef s{bill + "ds",
                   {{b.key, Kind::Int}, {"itemno", Kind::Int}, {"sizeid", Kind::Int}, {"inum", Kind::Float}},
                   {b.key, "itemno", "sizeid"}, {}};
        tables.push_back(std::move(h));
        tables.push_back(std::move(d));
        tables.push_back(std::move(s));
    }
    return tables;
}

// Text keeps its size only on the non-PostgreSQL side. citext carries no length, so the size limit
// is enforced by CheckPostedValue instead. Both sides compare text without regard to case.
std::string ColumnType(const ColumnDef& c, db::Backend b) {
    const bool pg = b == db::Backend::PostgreSQL;
    switch (c.kind) {
    case Kind::Id: return pg ? "integer GENERATED BY DEFAULT AS IDENTITY" : "INTEGER";
    case Kind::Int: return pg ? "integer" : "INTEGER";
    case Kind::BigInt: return pg ? "bigint" : "BIGINT";
    case Kind::Text: return pg ? "citext" : "VARCHAR(" + std::to_string(c.size) + ") COLLATE NOCASE";
    case Kind::Memo: return pg ? "citext" : "TEXT COLLATE NOCASE";
    case Kind::Money: return pg ? "numeric(19,4)" : "MONEY";
    case Kind::Float: return pg ? "double precision" : "FLOAT";
    // Bits are NOT NULL with a default of 0 on both backends, so a row inserted without the column
    // reads false.
    case Kind::Bit: return pg ? "smallint NOT NULL DEFAULT 0" : "BIT NOT NULL DEFAULT 0";
    case Kind::DateTime: return pg ? "timestamp(0)" : "DATETIME";
    case Kind::Blob: return pg ? "bytea" : "BLOB";
    }
    // Reached only if the kind holds a value outside the enumerators listed.
    return "";
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps bytes above 127 out of tolower's undefined range.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// The comparison ignores case and returns the first match, so "ccode" finds cCode.
const ColumnDef* TableDef::Find(const std::string& column) const {
    for (const auto& c : columns)
        if (strcasecmp(c.name.c_str(), column.c_str()) == 0) return &c;
    return nullptr;
}

const ColumnDef* TableDef::IdColumn() const {
    for (const auto& c : columns)
        if (c.kind == Kind::Id) return &c;
    return nullptr;
}

// Built once on first use, with thread-safe static initialisation; the vector never changes
// afterwards, so pointers from FindTable and Find stay valid for the life of the program.
const std::vector<TableDef>& Tables() {
    static const std::vector<TableDef> tables = Build();
    return tables;
}

// A linear search that ignores case and returns the first table with the name.
const TableDef* FindTable(const std::string& name) {
    for (const auto& t : Tables())
        if (strcasecmp(t.name.c_str(), name.c_str()) == 0) return &t;
    return nullptr;
}

// Gives the table's own spelling for a table clients may use, and an empty string for one that is
// unknown or protected. For example, "Brand" gives "brand", while "OPERATOR" gives "" because
// operator is marked "!".
std::string ClientTableName(const std::string& name) {
    const TableDef* t = FindTable(name);
    return (t && !t->isProtected) ? t->name : std::string();
}

// Id and Int both map to Integer; the fallback covers only kind values outside the cases.
FieldType FieldTypeOf(const ColumnDef& c) {
    switch (c.kind) {
    case Kind::Id:
    case Kind::Int: return FieldType::Integer;
    case Kind::BigInt: return FieldType::LargeInt;
    case Kind::Text: return FieldType::String;
    case Kind::Memo: return FieldType::Memo;
    case Kind::Money: return FieldType::Currency;
    case Kind::Float: return FieldType::Float;
    case Kind::Bit: return FieldType::Boolean;
    case Kind::DateTime: return FieldType::DateTime;
    case Kind::Blob: return FieldType::Blob;
    }
    return FieldType::String;
}

// Returns the CREATE TABLE statement followed by one CREATE INDEX per ix entry. IF NOT EXISTS on
// both lets the statements run again against an existing database.
std::vector<std::string> CreateTableSql(const TableDef& t, db::Backend b) {
    const bool pg = b == db::Backend::PostgreSQL;
    std::string sql = "CREATE TABLE IF NOT EXISTS " + t.name + " (";
    const ColumnDef* id = t.IdColumn();
    // The key is declared on the column only when it is exactly the Id column. Any other key, such
    // as OnHand's four columns, goes into a trailing PRIMARY KEY (...) clause.
    const bool idKey = id && t.primaryKey.size() == 1 && t.primaryKey[0] == id->name;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        if (i) sql += ", ";
        sql += c.name + " " + ColumnType(c, b);
        // AUTOINCREMENT: a deleted row's id is never handed out again (documents keep ids of colours, sizes).
        if (idKey && &c == id) sql += pg ? " PRIMARY KEY" : " PRIMARY KEY AUTOINCREMENT";
        // UNIQUE is added to the column after any key clause, as for vipcardid on vip.
        if (c.unique) sql += " UNIQUE";
    }
    if (!idKey && !t.primaryKey.empty()) {
        sql += ", PRIMARY KEY (";
        for (size_t i = 0; i < t.primaryKey.size(); ++i) sql += (i ? ", " : "") + t.primaryKey[i];
        sql += ")";
    }
    sql += ")";
    std::vector<std::string> out{sql};
    for (const auto& ix : t.indexes) {
        // Names are "ix_", the table in lower case, then each column in lower case after "_". For
        // example, recieve's ix(dDate) gives "CREATE INDEX IF NOT EXISTS ix_recieve_ddate ON
        // recieve (dDate)", and a sell header gets ix_sell_ddate and ix_sell_ccode.
        std::string name = "ix_" + Lower(t.name);
        std::string cols;
        for (const auto& c : ix) {
            name += '_';
            name += Lower(c);
            if (!cols.empty()) cols += ", ";
            cols += c;
        }
        out.push_back("CREATE INDEX IF NOT EXISTS " + name + " ON " + t.name + " (" + cols + ")");
    }
    return out;
}

// Does nothing except on PostgreSQL, and for tables with an Id column. Rows written with explicit
// ids, which GENERATED BY DEFAULT allows, do not advance the identity sequence, so this call moves
// the sequence up to the largest id present.
void SyncKeySequence(db::Connection& c, const std::string& table) {
    if (c.backend() != db::Backend::PostgreSQL) return;
    const TableDef* t = FindTable(table);
    if (!t || !t->IdColumn()) return;
    const std::string key = t->IdColumn()->name;
    // The tables were created with unquoted names, which PostgreSQL folds to lower case, so
    // lowercased names are handed to pg_get_serial_sequence. GREATEST(..., 1) keeps an empty table
    // at 1, since setval rejects values below the sequence's minimum.
    c.Query("SELECT setval(pg_get_serial_sequence('" + Lower(t->name) + "', '" + Lower(key) + "'), "
            "GREATEST(COALESCE((SELECT MAX(" + key + ") FROM " + t->name + "), 0), 1))");
}

// Refuses NaN and infinities first, then any value whose magnitude exceeds kMaxAmount, whatever
// its sign.
void CheckAmount(const std::string& column, double v) {
    if (!std::isfinite(v)) throw svc::Refusal("金额不正确：" + column);
    if (std::fabs(v) > kMaxAmount) throw svc::Refusal("“" + column + "”超出范围：数值不能超过 9999999999.99！");
}

namespace {

// The value as the refusal shows it: a text cut after 40 characters.
std::string Shown(const Value& v) {
    // Floats are formatted as numbers; every other kind is shown as trimmed text.
    if (v.kind() == Value::Kind::Float) return FormatDouble(v.AsFloat());
    std::string text(TrimBlanks(v.AsString()));
    if (Utf8CharCount(text) <= 40) return text;
    size_t at = 0;
    // Counts UTF-8 lead bytes, which are the bytes not of the form 10xxxxxx. The loop stops one
    // byte past the 41st character's lead byte, so substr(0, at - 1) keeps exactly 40 characters.
    // For 50 ASCII letters, at ends at 41 and the first 40 are kept.
    for (int n = 0; n <= 40 && at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++n;
    return text.substr(0, at - 1) + "…";
}

// An integer column takes a whole number it holds, read exactly: an integer, a float without a fraction, or a
// text of digits with an optional sign. A fraction ("1.5"), an exponent or a point in a text ("1e3", "12.0")
// and a number past what the column holds (PostgreSQL's integer and bigint; the other engine would keep or
// cut it) are refused naming the column and the value, never rounded or read through a double.
void CheckWholeNumber(const ColumnDef& col, const Value& v) {
    // Range bounds are int32 for Int and Id columns and int64 for BigInt.
    const bool big = col.kind == Kind::BigInt;
    const int64_t most = big ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int32_t>::max();
    const int64_t least = big ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int32_t>::min();
    const auto notWhole = [&] { return svc::Refusal("“" + col.name + "”的值“" + Shown(v) + "”不是整数！"); };
    const auto beyond = [&] {
        return svc::Refusal("“" + col.name + "”的值“" + Shown(v) + "”超出范围：数值不能超过 " + std::to_string(most) + "！");
    };
    int64_t n = 0;
    switch (v.kind()) {
    // Booleans pass unchecked.
    case Value::Kind::Bool: return;
    case Value::Kind::Int: n = v.AsInteger(); break;
    case Value::Kind::Float: {
        const double d = v.AsFloat();
        if (!std::isfinite(d) || d != std::trunc(d)) throw notWhole();
        // 2^63 and beyond, and the int range's ends as doubles hold them exactly
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw beyond();
        n = static_cast<int64_t>(d);
        break;
    }
    case Value::Kind::Currency: {
        const int64_t units = v.AsCurrency().Units();
        // A currency counts as whole only if its stored units divide evenly by the scale, so
        // 12.0000 passes and 12.5000 is refused as not whole.
        if (units % ::Currency::Scale != 0) throw notWhole();
        n = units / ::Currency::Scale;
        break;
    }
    case Value::Kind::String: {
        const std::string text = v.AsString();
        std::string_view s = TrimBlanks(text);
        const bool minus = !s.empty() && s.front() == '-';
        if (!s.empty() && (s.front() == '+' || minus)) s.remove_prefix(1);
        // After an optional sign only digits may remain, so "", "-", "12.0" and "1e3" are all
        // refused as not whole.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) throw notWhole();
        uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
        // from_chars fails on more digits than uint64 holds, and any magnitude above 2^63 is past
        // every column. Both cases are refused as beyond.
        if (ec != std::errc() || end != s.data() + s.size() || magnitude > uint64_t{1} << 63) throw beyond();
        if (!minus && magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw beyond();
        // Negation is done in unsigned arithmetic, so "-9223372036854775808" (magnitude 2^63)
        // becomes the int64 minimum without signed overflow.
        n = minus ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        break;
    }
    default: throw notWhole();
    }
    // The final bound check applies the column's own range. "3000000000" passes the string checks
    // but exceeds int32 on an Int column and is refused.
    if (n > most || n < least) throw beyond();
}

}  // namespace

void CheckPostedValue(const ColumnDef& col, const Value& v) {
    // A null is accepted for any column.
    if (v.IsNull()) return;
    if (v.kind() == Value::Kind::String) {
        const std::string& text = v.AsBytes();
        // A string that is not valid UTF-8 is refused with status 400. The length check counts
        // characters, not bytes, and applies only to Text columns with a size, so Memo text is
        // never cut short.
        if (!IsValidUtf8(text)) throw svc::Refusal("“" + col.name + "”含有无效的字符（不是 UTF-8 编码）！", 400);
        if (col.kind == Kind::Text && col.size > 0 && Utf8CharCount(text) > col.size)
            throw svc::Refusal("“" + col.name + "”太长，最多 " + std::to_string(col.size) + " 个字符！");
        // A blank string passes for every kind, so an empty field posted to a number column is not
        // read as a number.
        if (TrimBlanks(text).empty()) return;
    }
    if (col.kind == Kind::Int || col.kind == Kind::Id || col.kind == Kind::BigInt) {
        CheckWholeNumber(col, v);
        return;
    }
    // Text, Memo, Bit, DateTime and Blob values need nothing beyond the string checks above.
    if (col.kind != Kind::Money && col.kind != Kind::Float) return;
    double n = 0;
    try {
        // A value that AsFloat cannot convert throws, and that exception is turned into the same
        // refusal as a non-finite amount.
        n = v.AsFloat();
    } catch (const std::exception&) {
        throw svc::Refusal("金额不正确：" + col.name);
    }
    CheckAmount(col.name, n);
    if (col.nonNegative && n < 0) throw svc::Refusal("“" + col.name + "”不能为负数！");
}

// An unknown table or column throws logic_error, not a Refusal, because callers name these in code
// rather than taking them from posted data.
const ColumnDef& ColumnOf(const std::string& table, const std::string& column) {
    const TableDef* t = FindTable(table);
    const ColumnDef* c = t ? t->Find(column) : nullptr;
    if (!c) throw std::logic_error("no column " + table + "." + column);
    return *c;
}

void CheckPostedValue(const std::string& table, const std::string& column, const Value& v) {
    CheckPostedValue(ColumnOf(table, column), v);
}

// Fields are matched to columns once, ignoring case, and fields the table lacks are skipped. Every
// row is then checked from First, and the first bad value throws. On success the cursor is left at
// Eof.
void CheckPostedRows(const TableDef& t, TDataSet& rows) {
    if (!rows.Active()) return;
    std::vector<std::pair<int, const ColumnDef*>> checked;
    for (int i = 0; i < rows.FieldCount(); ++i)
        if (const ColumnDef* col = t.Find(rows.Fields(i).FieldName())) checked.emplace_back(i, col);
    if (checked.empty()) return;
    for (rows.First(); !rows.Eof(); rows.Next())
        for (const auto& [i, col] : checked) CheckPostedValue(*col, rows.Fields(i).AsValue());
}

}  // namespace schema

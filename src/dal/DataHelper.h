#pragma once
// The document rules shared by every bill window: size-matrix datasets (fixed bill layouts and server
// dictionaries), row sums, bill numbers, the server date, when a bill may be edited or un-audited, and
// which dates a bill may carry.
#include <functional>
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "bills/BillStateRules.h"
#include "core/DateTime.h"
#include "dal/FieldAttrib.h"
#include "dal/StringList.h"
#include "core/ShopOptions.h"

class TDataSet;
class TField;


class TDataHelper {
public:
    TDataHelper() = delete;

    // ---- size-matrix datasets
    // Fixed layout of a bill type (0-2, 4-7, 14) over the cached sizes; another type raises before the
    // dataset is touched.
    static void BuildBillDataSet(TDataSet& dataSet, TFieldArr& attribs, int billType);
    // Fields of a server dictionary with its size blocks (four server calls); the dataset is created empty.
    static void BuildDictDataSet(const std::string& dictName, TDataSet& dataSet, bool singleBlock);
    // The same from replies already read: the dictionary rows, the size table and the list's sizepos.
    static void BuildDictFields(TDataSet& dataSet, const TDataPacket& dict, const TDataPacket& sizes,
                                const std::string& sizePos, bool singleBlock);
    static double SumSizeFields(TDataSet& dataSet);   // current row, nulls as 0
    // OnChange of every size column and of each named extra field (a missing one raises); an empty handler
    // detaches.
    static void SetSizeFieldsOnChange(TDataSet& dataSet, const std::vector<std::string>& extraFields,
                                      const std::function<void(TField&)>& handler);
    // OnValidate of every size column, and of each named field (a missing name raises before any change).
    static void SetSizeFieldsOnValidate(TDataSet& dataSet, const std::function<void(TField&)>& handler);
    static void SetFieldsOnValidate(TDataSet& dataSet, const std::vector<std::string>& fieldNames,
                                    const std::function<void(TField&)>& handler);
    // Guards the header's "dDate" with the bill-date rule: a refused date is told through inform and the
    // typed value is dropped (silent abort).
    static void AttachBillDateCheck(TDataSet& dataSet, const std::function<void(const std::string&)>& inform);
    static void LoadSizeList(int group, TStringList& list);
    static int GetDefaultSizeGroupId() { return 16; }

    // ---- bill numbers, server date, recent bills
    // prefix + datePart + counter, the counter padded with "0" to four characters.
    static std::string FormatBillNo(const std::string& prefix, const std::string& datePart, const std::string& counter);
    // Takes the next counter of (prefix, datePart) from the server: every call consumes a number.
    static void GetBillNo(const std::string& prefix, const std::string& datePart, std::string& billNo);
    // The number of a new bill dated today on this computer ("yymmdd-").
    static std::string NewBillNo(const std::string& prefix);
    static TDateTime GetServerDate();
    // The 20 highest keys of a bill table, newest first. Table and key are names, never values.
    static void GetRecentBillIds(const std::string& tableName, const std::string& idField, TDataPacket& data);

    // ---- bill states (the rules themselves: bills/BillStateRules.h)
    static TBillState ReadBillState(TDataSet& bill);
    static bool CanEditBill(TDataSet& bill);      // with ClosedMonth and option 11
    static bool CanUncheckBill(TDataSet& bill);
    // The check a window runs before storing a new bill date: false after telling the user why through
    // inform (the field keeps its value).
    static bool ValidateBillDate(TDateTime date, const std::function<void(const std::string&)>& inform);

    // ---- options, costs, small lookups
    static bool IsOptionOn(TShopOption option);
    // Moving-average cost mode only: the server recomputes costs after a bill is deleted.
    static void RecalcCostAfterDelete(const std::string& detailTable, int billId);
    static int GetDetailTableCode(const std::string& tableName);
    static double GetReceiptMoney(int customerId, int sid);
    // The colours (colorid, name) of a goods code; a goods without a colour group raises.
    static void GetColorGroup(const std::string& invCode, TDataPacket& data);
};

// Bill-number prefixes of the document kinds.
namespace billprefix {
inline constexpr const char* RetailSale = "RS";
inline constexpr const char* Sale = "XS";
inline constexpr const char* SaleReturn = "XT";
inline constexpr const char* SaleOrder = "SD";
inline constexpr const char* Receipt = "SK";
inline constexpr const char* Payment = "FK";
inline constexpr const char* CashBook = "XJ";
inline constexpr const char* Purchase = "CR";
inline constexpr const char* PurchaseReturn = "CT";
inline constexpr const char* PurchaseOrder = "CD";
inline constexpr const char* Transfer = "DB";
inline constexpr const char* GainLoss = "SY";
inline constexpr const char* StockCount = "PD";
inline constexpr const char* PriceList = "JG";
inline constexpr const char* CustomerStock = "CKC";
inline constexpr const char* CustomerSale = "CXS";
inline constexpr const char* CustomerReturn = "CTH";
inline constexpr const char* CustomerOrder = "CBH";
}  // namespace billprefix

inline constexpr const char* kNoBillTypeMessage = "指定的单据类型不存在，无法创建数据集！";
inline constexpr const char* kNoColorGroupMessage = "该款式未设定颜色组，不能使用快捷输入方式！";

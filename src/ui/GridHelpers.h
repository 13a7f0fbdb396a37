#pragma once
// The grid chores of every list, document and report window: columns from a description table, footers
// of sums, sort marking, read-only and pick-list columns, guarded post/delete/append, the size-matrix
// footers, and the bill-date check with its box.
#include <functional>
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "ui/DumoGrid.h"
#include "dal/FieldAttrib.h"

// Sort marking on (multi-column, local sort); each column hidden unless an attribute describes it, then
// visible, title, button, width (unless keepWidths) and colour from its attribute.
void ApplyFieldAttribs(TDumoGrid& grid, const TFieldArr& attribs, bool keepWidths, bool autoFit);
// Footer sums of the numeric columns 1..n-1 not in excludeFields and not prices or rates; "合计" under column 0.
void SetupGridFooter(TDumoGrid& grid, const std::vector<std::string>& excludeFields);
void EnableGridSorting(TDumoGrid& grid, bool sortLocal);
void EnableTitleButtons(TDumoGrid& grid);
void SortByMarkedColumns(TDumoGrid& grid, TDataSet& dataSet);
void SetStripedRows(TDumoGrid& grid, const QColor& evenRowColor);   // rows with an even number
void SetColumnsReadOnly(TDumoGrid& grid, const std::vector<std::string>& fieldNames, bool readOnly);
// The pick list becomes exactly items; with withKeys "1".."n" are appended to the key list.
void SetColumnPickList(TDumoGrid& grid, const std::string& fieldName, const std::vector<std::string>& items,
                       bool withKeys);
bool IsNumericSumField(FieldType type);
// A column whose total means nothing, so that no footer sums it whatever a window's own list leaves out: a price
// or a rate (a discount, a tax or return rate), known by the field's name (…price…, …discount…) or by the lowest
// level of its title ("…价", "…价格", "…折扣", "…率"); or a whole-number id (a colour, store or customer id).
bool IsUnsummedColumn(const TField& field, const QString& title);
// A key column: each stored key shows as its name, in the grid and in the export, which takes what the grid
// shows; a value without a name shows nothing. Nothing happens when the grid has no column of the field.
void SetColumnKeys(TDumoGrid& grid, const std::string& fieldName, const QStringList& keys, const QStringList& names);
// The same, with a name for each distinct value the rows of the dataset hold in that field.
void NameColumnValues(TDumoGrid& grid, TDataSet& dataSet, const std::string& fieldName,
                      const std::function<QString(const Value&)>& name);

// The columns of these fields, where narrower, are widened to show their title and the values of the first
// rows whole: a bill number or a date cut short cannot be read.
void WidenColumnsToValues(TDumoGrid& grid, const std::vector<std::string>& fields);
// The number and date columns of a report, where narrower, are widened to show every value whole (a date cut to
// "2026-12-" or an amount to "12345…" cannot be read), and a date column at least as wide as its format.
void ShowValuesWhole(TDumoGrid& grid);

// Guarded edits: a dataset error is shown in a box with its reason and answered false.
bool PostDataSet(TDataSet& dataSet);
bool DeleteCurrentRecord(TDataSet& dataSet);   // asks first
bool AppendNewRecord(TDataSet& dataSet);
// Saves the dataset in its packet form to a chosen file; the dialog proposes `name` (the window's caption)
// with the extension ".DAT".
void ExportDataSetToDat(TDataSet& dataSet, const std::string& name = {});

// ---- size-matrix grids
void SetupSizeGridFooter(TDumoGrid& grid);
// Footer row 0 sums (except excludeFields), row 1 for the stock; "合  计" and "库  存" under column 0.
void SetupBillGridFooter(TDumoGrid& grid, const std::vector<std::string>& excludeFields);
// Footer row footerRow shows a size-row packet (SizeId, INum): its quantities under their size columns,
// the total under INum, and the current row's code, name and colour name.
void ShowPacketInFooter(TDumoGrid& grid, const TDataPacket& packet, int footerRow);
// Footer row 1 shows the stock on hand of the goods and colour in the store (per size and in total),
// with the code, the current row's name and its colour name under the first three columns.
void ShowStockInFooter(TDumoGrid& grid, const std::string& invCode, int colorId, int storeId);
// The same with the stock rows (sizeid, inum) and total already read.
void ShowLineStockInFooter(TDumoGrid& grid, const std::string& invCode, double total, const TDataPacket& stock);
// The goods-code column of a bill grid: an ellipsis button opening the goods picker; with option 23 also
// the cached goods codes as its pick list (30 rows, dropping down by itself).
void SetupGoodsCodeColumn(TDumoGrid& grid, int column, std::function<void(TDumoGrid&, int)> onButtonClick);
// Columns of dictionary rows that are visible and coloured become read-only in the info colour.
void MarkDictReadOnlyColumns(TDumoGrid& grid, const std::string& dictName);
void MarkDictColumns(TDumoGrid& grid, const TDataPacket& dict);

// The bill-date check of the windows, with its information box.
bool ValidateBillDate(TDateTime date);
// The bill-date rule on the header's "dDate", told in the information box.
void AttachBillDateCheck(TDataSet& header);
// Columns of fields whose Tag is not 0 are painted in the information colour.
void HighlightTaggedColumns(TDataSet& dataSet, TDumoGrid& grid);

inline constexpr const char* kPostErrorMessage = "保存数据库发生错误，输入的数据不唯一！";
inline constexpr const char* kDeleteQuestion = "删除后不能恢复，您确实要删除当前行吗?";
inline constexpr const char* kDeleteErrorMessage = "删除数据时发生错误，可能是您的数据未处于修改状态！";
inline constexpr const char* kAppendErrorMessage = "添加记录时发生错误，可能数据集未处于编辑状态！";

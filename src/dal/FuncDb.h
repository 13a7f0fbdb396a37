#pragma once
// Dataset routines shared by the document, list and report windows: size-matrix sums, appends and pivots,
// record positions, read-only states and row copies. The grid-bound routines live with the grid (src/ui).
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "core/SizeColumn.h"
#include "dal/FieldAttrib.h"
#include "dal/StringList.h"


// Sum of the current row's size columns whose third character is block[0] (nulls count 0).
double SumSizeBlock(TDataSet& dataSet, const std::string& block);
// From source's current row to its end, one dest row each: every dest field that source also has takes
// source's value unless it is null or its text is "0".
void AppendNonZeroRows(TDataSet& source, TDataSet& dest);
// As AppendNonZeroRows, but CINVCODE (any case) is always copied, upper-cased.
void AppendRowsUpperCode(TDataSet& source, TDataSet& dest);
// Each source size row's valueField into the dest row of the same key values (case-blind): column
// "S_" + sizeid for block "0", else "S_" + block + "_" + sizeid. Nulls, "0", unmatched rows and sizes
// without a column are skipped.
void PivotSizeRows(TDataSet& source, TDataSet& dest, const std::string& block,
                   const std::vector<std::string>& keyFields, const std::string& valueField);
// Size rows (CInvCode, ColorId, SizeId, Inum) into a matrix whose codes are upper-case already.
void PivotByCodeColor(TDataSet& source, TDataSet& dest);
void PivotByCodeColorStore(TDataSet& source, TDataSet& dest);

// "第3行，共120行"; "" for a closed or empty dataset.
void GetRecordPosText(const TDataSet& dataSet, std::string& text);
std::string RecordPosText(const TDataSet& dataSet);

bool FieldReadOnly(const TDataSet& dataSet, int field);
void SetFieldReadOnly(TDataSet& dataSet, int field, bool readOnly);
void SetFieldsReadOnly(TDataSet& dataSet, const std::vector<std::string>& fieldNames, bool readOnly);
// One flag per field, then every field writable.
void SaveReadOnlyStates(TDataSet& dataSet, TFieldStateArray& states);
void RestoreReadOnlyStates(TDataSet& dataSet, const TFieldStateArray& states);
// Every dest field takes the current value of the source field of the same name (dest being edited).
void CopyFieldValues(TDataSet& source, TDataSet& dest);
void PacketFieldToStrings(const TDataPacket& packet, const std::string& fieldName, TStrings& strings);

// Controls disabled for the life of a scope, enabled again on every way out.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~TControlsDisabled() { ds_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;
private:
    TDataSet& ds_;
};

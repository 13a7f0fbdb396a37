#pragma once
// Dataset helpers shared by the caches and the windows: fills of string lists, row copies, column sums, a dataset
// as a packet, and the grouped display of a grid (group values written once, on the group's first row).
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "dal/StringList.h"

class TCDSHelper {
public:
    TCDSHelper() = delete;

    static void FillNamesWithIds(const std::string& idField, const std::string& nameField, TDataSet& dataSet,
                                 TStrings& items);
    static void FillNames(const std::string& fieldName, TDataSet& dataSet, TStrings& items);
    static void FillIdNameLists(const std::string& idField, const std::string& nameField, TDataSet& dataSet,
                                TStrings& ids, TStrings& names);
    static void FillPairs(const std::string& keyField, const std::string& valueField, TDataSet& dataSet,
                          TStrings& items);
    static void CopyRows(TDataSet& source, TDataSet& dest);
    static double SumField(const std::string& fieldName, TDataSet& dataSet);
    static TDataPacket DataSetToPacket(TDataSet& dataSet);

    static void BeginGrouping(TDataSet& dataSet, const std::string& indexFields, const std::string& descFields,
                              const std::vector<std::string>& onceFields);
    static void EndGrouping(TDataSet& dataSet, const std::vector<std::string>& onceFields);
    // The display text of a field under grouping: its own text on the first row of a run of equal values of
    // groupField, empty on the other rows.
    static std::string GroupFirstGetText(const TField& field, const std::string& groupField);
};

#pragma once
// One stored-procedure call as the data-access classes build it: typed parameter rows in order, then the
// row "cmdname" with the procedure's name, sent through one of the gateway's call operations.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "core/DateTime.h"
#include "gateway/Params.h"

class TSpCall {
public:
    explicit TSpCall(std::string procName) : procName_(std::move(procName)) {}

    TSpCall& Str(const std::string& name, const std::string& value, int size = 50);
    TSpCall& Int(const std::string& name, int value);
    TSpCall& Float(const std::string& name, double value);
    // Date-time as text in the given form ("yyyy-MM-dd 00:00:00" for a first day).
    TSpCall& Date(const std::string& name, TDateTime value, std::string_view pattern);
    TSpCall& OutFloat(const std::string& name);
    TSpCall& OutStr(const std::string& name);

    TDataPacket Select();                                            // SelectFromSP, first reply table
    void SelectSets(TDataSet* ds0, TDataSet* ds1);                   // SelectFromSP, "ds0" and "ds1"
    void Execute();                                                  // ExecuteSP, reply not read
    // ExecuteSP with the whole typed table; the float of the reply row of that name, 0 when missing.
    double CallOutFloat(const std::string& outName);
    // ExecuteSP with the whole typed table; the text of the reply row of each name (any case), if the reply has it.
    std::vector<std::optional<std::string>> CallOuts(const std::vector<std::string>& outNames);
    // As CallOuts, with the reply's table "ds0" as well (null when the reply has none).
    std::vector<std::optional<std::string>> CallTableOuts(TDataPacket& ds0, const std::vector<std::string>& outNames);

private:
    std::unique_ptr<TDataSet> Table();
    std::string procName_;
    TParams params_;
};

// First day "yyyy-MM-dd 00:00:00" and last day "yyyy-MM-dd 23:59:59" of a period, as the queries send them.
std::string FirstDayText(TDateTime date);
std::string LastDayText(TDateTime date);

#pragma once
// The call operations: each performs exactly one call with one TNetRequest.
#include <string>
#include <vector>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "gateway/Params.h"

class TWebHelper {
public:
    // "Rows sent": every row of params (fields name and value), first to last; nullptr sends none.
    // params is left after its last row.
    static TDataPacket SelectData(const std::string& route, TDataSet* params = nullptr);
    static TDataPacket SelectDataByPairs(const std::string& route, const std::string& pairs);
    static std::string Execute(const std::string& route, TDataSet* params = nullptr);
    static std::string ExecuteByPairs(const std::string& route, const std::string& pairs);
    // Loads "ds0", "ds1", "ds2" into the targets given; returns the table of the row last looked up.
    static TDataPacket SelectDataSets(const std::string& route, TDataSet* params, TDataSet* target0,
                                      TDataSet* target1 = nullptr, TDataSet* target2 = nullptr);
    // One packet per reply row whose name begins with "ds": the tables of "ds0", "ds1", ... in turn.
    static std::vector<TDataPacket> SelectDataArray(const std::string& route, TDataSet* params = nullptr);
    static TDataPacket GetById(const std::string& route, int id);
    static std::vector<TDataPacket> GetByIdArray(const std::string& route, int id);   // ds0, ds1, ds2
    static bool DeleteById(const std::string& route, int id);                         // true, or raises
    static int PostData(const std::string& route, const TDataPacket& packet);
    // The same with further named text parameters beside "ds0".
    static int PostData(const std::string& route, const TDataPacket& packet,
                        const std::vector<std::pair<std::string, std::string>>& params);
    // Element i as "ds" + i. A null array pointer (no array at all) sends nothing and gives 0.
    static int PostDataArray(const std::string& route, const std::vector<TDataPacket>* packets);
    // The whole typed parameter table as it stands; the whole reply table back.
    static TDataPacket CallRaw(const std::string& route, TDataSet* params = nullptr);
};

TDataPacket PairsToPacket(const std::string& pairs);
TDataPacket ParamsToPacket(const TParams& params);
TDataPacket GetTableStruct(const std::string& tableName);

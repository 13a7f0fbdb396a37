#pragma once
// The shop's text settings (server table myset), addressed by group and item code, held whole in memory.
#include <memory>
#include <string>

#include "core/DataPacket.h"
#include "core/DataSet.h"

class TMySet {
public:
    TMySet(int userId, const std::string& opName);

    int UserId = 0;
    std::string OpName;
    TDataSet MySetData;

    void SetData(const TDataPacket& data);
    // A pending edit posted first; the whole table with its change log.
    void GetData(TDataPacket& data);
    void GetValue(const std::string& gpCode, const std::string& itemCode, std::string& value);
    std::string ItemValue(const std::string& gpCode, const std::string& itemCode);
    // Changes only the local table; the settings window posts it.
    void SetValue(const std::string& gpCode, const std::string& itemCode, const std::string& value);
};

void SelectMySetData(TDataPacket& data);

extern TMySet* MySettings;
// A new settings object for the logged-in user, filled from the server, made the session's.
void CreateMySettings(const std::string& opName);
void SetMySettings(std::unique_ptr<TMySet> settings);

#pragma once
// The user names of the program's operators, for the operator boxes of documents.
#include <string>

#include "dal/DalKind.h"

class TDalOperator {
public:
    TDalOperator() = default;

    TDataSet OperatorData;   // CUserName

    void LoadData(const std::string& storeCode = {});   // every operator; the argument does not narrow it
    void GetItems(TStrings& strings);

    static void GetByUserName(const std::string& userName, TDataPacket& data);
};

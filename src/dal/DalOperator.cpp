/*
 * Loads operator user names from the Operator route into OperatorData and lists them;
 * GetByUserName fetches one user's rows directly.
 */
#include "dal/DalOperator.h"

#include "dal/CDSHelper.h"

void TDalOperator::LoadData(const std::string&) {
    OperatorData.SetData(DalSelectData(DalRoute("Operator", "GetUserNameList")));
}

// Lists whatever LoadData last loaded; it loads nothing itself.
void TDalOperator::GetItems(TStrings& strings) { TCDSHelper::FillNames("CUserName", OperatorData, strings); }

void TDalOperator::GetByUserName(const std::string& userName, TDataPacket& data) {
    data = DalSelectData(DalRoute("Operator", "GetAll"), {{"UserName", userName}});
}

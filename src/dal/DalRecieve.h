#pragma once
// TRecieveDal: the receipts' data class, made by each window that needs one: the customers' closing date that
// locks receipts, the store takings, and the change handler of a receipt's money fields.
#include <functional>

#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "core/DateTime.h"

class TRecieveDal {
public:
    // The greatest end date of the closed customer periods; without one, now minus ten years.
    TDateTime GetClosingDate();
    // The script "recieve-get-report-store": receipts by tender from ABegin to AEnd (whole days), for one store
    // or all (0), grouped as ASumType asks (0 list, 1 by day, 2 by store, 3 by day and store).
    void GetStoreTakings(int storeId, int sumType, TDateTime begin, TDateTime end, TDataPacket& data);
    // handler becomes the change handler of IMoney and the five tender fields of the dataset.
    static void SetMoneyOnChange(TDataSet& dataSet, const std::function<void(TField&)>& handler);
    // The points' money (IPileMoney) follows the points typed (IPile) at the shop's rate, as the service books it.
    static void SetPointsMoneyOnChange(TDataSet& dataSet);
};

#pragma once
// One imported bill line as the import window hands it to a document (IImportBill::AddLine).
#include <string>

struct TImportLine {
    std::string CInvCode;
    int ColorId = 0;
    int SizeId = 0;
    double Num = 0;
    double OPrice = 0;     // tag price
    double CPrice = 0;     // cost price
    double IPrice = 0;     // purchase price
    double Discount = 1.0;
    double SPrice = 0;     // sale price
    double Money = -1;     // -1 when not given
    std::string VipCardId;
};

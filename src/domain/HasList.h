#pragma once
// The size cells a bill window has flagged (short stock, more returned than bought): a set of
// (goods code, colour id, size id), codes compared without regard to case.
#include <string>

#include "core/DataSet.h"

class THasList {
public:
    THasList();   // Items open and empty

    TDataSet Items;   // cinvcode, colorid, sizeid

    bool Contains(const std::string& code, int colorId, int sizeId);
    // mode 1 flags the cell, mode 0 unflags it; ignored without a code or a colour.
    void SetFlag(const std::string& code, int colorId, int sizeId, int mode);
    void Clear();

private:
    bool Find(const std::string& code, int colorId, int sizeId);
};

#pragma once
// Uploads a print job's template after the designer saved it; an in-process interface of DumoNet2's own objects.
#include "printserver/ILocalPrint.h"

inline constexpr const char* IID_ISaveTemplate = "{5E2A9C41-7B3D-4F60-8A15-C4D2E9B07F63}";

class ISaveTemplate : public IDumoUnknown {
public:
    virtual void SaveTemplate() = 0;   // raises when the upload fails

protected:
    ~ISaveTemplate() = default;
};

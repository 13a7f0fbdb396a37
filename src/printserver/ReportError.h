#pragma once
// Errors of the report engine (bad template, unknown reference, barcode data the symbology refuses),
// carrying the text the user sees.
#include "core/Errors.h"

class EReportError : public EDumoError {
public:
    using EDumoError::EDumoError;
};

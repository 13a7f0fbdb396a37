#pragma once
// Creation of DumoPrint's class LocalPrint by its class id, through the registration in the program folder.
#include "printserver/ILocalPrint.h"
#include "printclient/InterfacePtr.h"

class CoLocalPrint {
public:
    // A new, independent print object. EDumoError with DumoPrint's message when the class is not
    // registered or cannot be created.
    static TInterfacePtr<ILocalPrint> Create();
};

/*
 * Creates the print object from the registry file in the program folder, raising DumoPrint's
 * message, or a fixed one, on failure; success adopts the returned reference.
 */
#include "printclient/CoLocalPrint.h"

#include "core/AppPaths.h"
#include "core/Errors.h"

TInterfacePtr<ILocalPrint> CoLocalPrint::Create() {
    ILocalPrint* object = nullptr;
    std::string error;
    const TPrintResult r = CreateLocalPrintObject(ProgramFolder() + kPrintRegistryFile, &object, error);
    if (!PrintSucceeded(r) || !object) throw EDumoError(error.empty() ? "无法创建打印控件（DumoPrint.LocalPrint）" : error);
    return TInterfacePtr<ILocalPrint>::Adopt(object);
}

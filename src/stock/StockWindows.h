#pragma once
// The stock document windows by class name, for the main window's actions.
#include <QPointer>

#include "ui/DumoApplication.h"
#include "ui/MdiForms.h"
#include "ui/WindowRegistry.h"

void RegisterStockWindows();

// A bill window by its class name: opened once, and showing one bill for the reports.
template <typename TForm>
void RegisterBill(const char* className, QPointer<TForm>& slot)
{
    RegisterWindow(className, [&slot] { RunGuarded([&slot] { ShowMdiChild<TForm>(slot); }); });
    RegisterBillWindow(className, [&slot](int id, bool browse) {
        TForm* form = ShowMdiChild<TForm>(slot);
        form->LoadBill(id);
        if (browse) form->SetEditState(1);
    });
}
